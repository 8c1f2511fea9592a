// The fake device library: profiles and MAC address from the test's file.
// A key "fail_<function>" makes that function fail. Server groups are one
// line "groups=<name>:<server>,<server>;<name>:...".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fake_device_file.h"
#include "hv_devlib.h"

namespace {

using Values = std::map<std::string, std::string>;

// Copies at most size - 1 bytes and writes no terminator: the caller must have zeroed the target,
// whose untouched last byte then ends the string. With size 128, a text of 200 characters is cut
// to 127.
void put_text(void* record, std::size_t offset, std::size_t size, const std::string& text) {
    std::memcpy(static_cast<char*>(record) + offset, text.data(), std::min(text.size(), size - 1));
}

// Copying the bytes lets the value go to any offset; writing through a uint32_t pointer would need
// an aligned address.
void put_u32(void* record, std::size_t offset, uint32_t value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// The callers pass __func__, so the key for read_mac is "fail_read_mac". Only its presence counts:
// "fail_read_mac=0" makes the call fail too.
bool fails(const Values& values, const char* function) { return values.count(std::string("fail_") + function) != 0; }

void fill_wyx_profile(const Values& values, void* record) {
    // Must come first, since put_text relies on zeroed bytes; offsets not set below then read as
    // 0. The caller's record must hold kDevlibRecordSize bytes.
    std::memset(record, 0, kDevlibRecordSize);
    put_text(record, kProfileUserOffset, kProfileTextSize, hvdevfake::value_or(values, "user"));
    put_text(record, kProfilePasswordOffset, kProfileTextSize, hvdevfake::value_or(values, "password"));
    put_text(record, kProfileDomainOffset, kProfileTextSize, hvdevfake::value_or(values, "domain"));
    put_text(record, kProfileBlockBOffset, kProfileBlockSize, hvdevfake::value_or(values, "block_b"));
    put_text(record, kProfileBlockAOffset, kProfileBlockSize, hvdevfake::value_or(values, "block_a"));
    put_u32(record, kProfileLogonModeOffset, uint32_t(hvdevfake::number_or(values, "logon_mode", 0)));
    put_u32(record, kProfileRefreshOffset, uint32_t(hvdevfake::number_or(values, "refresh", 60)));
    put_u32(record, kProfileOptionalBlocksOffset, uint32_t(hvdevfake::number_or(values, "optional_blocks", 0)));
    put_u32(record, kProfileScreenOffset, uint32_t(hvdevfake::number_or(values, "width", 1024)));
    put_u32(record, kProfileScreenOffset + 4, uint32_t(hvdevfake::number_or(values, "height", 768)));
    put_u32(record, kProfileScreenOffset + 8, uint32_t(hvdevfake::number_or(values, "depth", 16)));
    put_u32(record, kProfilePairOffset, uint32_t(hvdevfake::number_or(values, "value_a", 0)));
    put_u32(record, kProfilePairOffset + 4, uint32_t(hvdevfake::number_or(values, "value_b", 0)));
    put_u32(record, kProfileValueOffset, uint32_t(hvdevfake::number_or(values, "value_c", 0)));
}

// Counts up group_count and server_count, which the caller must have zeroed. For "a:x,y;b:z" the
// first item is "a:x,y" and `start` moves to 6; the second is "b:z" and `start` becomes 10, past
// the 9 characters, which ends the loop. Groups after the 32nd are dropped.
void fill_groups(const std::string& text, hv_server_groups* groups) {
    std::size_t start = 0;
    while (start < text.size() && groups->group_count < kServerGroupsMax) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = item.find(':');
        // An item without a colon takes no slot, so a trailing or doubled semicolon adds no empty
        // group.
        if (colon == std::string::npos) continue;
        hv_server_group& group = groups->groups[groups->group_count++];
        put_text(group.name, 0, kServerNameSize, item.substr(0, colon));
        for (std::size_t from = colon + 1; from <= item.size() && group.server_count < kGroupServersMax;) {
            std::size_t comma = item.find(',', from);
            if (comma == std::string::npos) comma = item.size();
            // Skips empty names: "a:x,,y" gives two servers. After the last name `from` becomes
            // item.size() + 1, which ends the loop.
            if (comma > from)
                put_text(group.servers[group.server_count++], 0, kServerNameSize, item.substr(from, comma - from));
            from = comma + 1;
        }
    }
}

}  // namespace

extern "C" {

int get_device_profile(const char* name, void* record) {
    const auto values = hvdevfake::read_fake_device_file();
    // The order matters: `values` is tested before fails() dereferences it, and `name` before
    // strcmp reads it. A failing call leaves the record untouched.
    if (!values || !name || std::strcmp(name, "device0") != 0 || fails(*values, __func__)) return -1;
    std::memset(record, 0, kDevlibRecordSize);
    put_text(record, kDeviceSerialOffset, kDeviceSerialChars + 1, hvdevfake::value_or(*values, "serial"));
    put_u32(record, kDeviceBlankDelayOffset, uint32_t(hvdevfake::number_or(*values, "blank_delay", 0)));
    return 0;
}

int read_mac(unsigned char mac[6]) {
    const auto values = hvdevfake::read_fake_device_file();
    if (!values || fails(*values, __func__)) return -1;
    unsigned bytes[6];
    const std::string text = hvdevfake::value_or(*values, "mac", "00:1b:44:11:3a:b7");
    // All six fields must parse: "00:1b:44" yields 3, and the call fails before `mac` is written.
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5]) != 6) {
        return -1;
    }
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<unsigned char>(bytes[i]);
    return 0;
}

int translate_wyx_profile(int zero, int head, void* record) {
    const auto values = hvdevfake::read_fake_device_file();
    // The head is only checked for being negative; the others all get the same profile, the one
    // get_wyx_profile fills in too.
    if (!values || zero != 0 || head < 0 || fails(*values, __func__)) return -1;
    fill_wyx_profile(*values, record);
    return 0;
}

int get_wyx_profile(const char* name, void* record) {
    const auto values = hvdevfake::read_fake_device_file();
    if (!values || !name || std::strcmp(name, "profile0") != 0 || fails(*values, __func__)) return -1;
    fill_wyx_profile(*values, record);
    return 0;
}

int get_connection_profile(const char* name, void* record, hv_server_groups* groups) {
    const auto values = hvdevfake::read_fake_device_file();
    if (!values || !name || std::strcmp(name, "conn0") != 0 || fails(*values, __func__)) return -1;
    std::memset(record, 0, kDevlibRecordSize);
    put_u32(record, 0, uint32_t(hvdevfake::number_or(*values, "auto_connect", 0)));
    // Clears the counts that fill_groups increments and the bytes that end the strings put_text
    // copies.
    std::memset(groups, 0, sizeof *groups);
    put_text(groups->selected, 0, kServerNameSize, hvdevfake::value_or(*values, "group"));
    fill_groups(hvdevfake::value_or(*values, "groups"), groups);
    return 0;
}

}  // extern "C"
