// The device library's functions and record offsets that wyx and the device
// shell use. The library itself belongs to the device's firmware; this header
// is ours, written from what the two programs read of it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Records are at least this large.
constexpr std::size_t kDevlibRecordSize = 1024;

// Device profile: the serial string.
constexpr std::size_t kDeviceSerialOffset = 128;
constexpr std::size_t kDeviceSerialChars = 31;
// Device profile: minutes without input before the screen blanks (0 never).
constexpr std::size_t kDeviceBlankDelayOffset = 520;

// Protocol profile of a head.
constexpr std::size_t kProfileUserOffset = 0x84;
constexpr std::size_t kProfilePasswordOffset = 0x104;
constexpr std::size_t kProfileTextSize = 128;
constexpr std::size_t kProfileUserChars = 32;
constexpr std::size_t kProfileLogonModeOffset = 0x184;
constexpr std::size_t kProfileRefreshOffset = 0x18C;
constexpr std::size_t kProfileOptionalBlocksOffset = 0x190;
constexpr std::size_t kProfileDomainOffset = 0x198;
constexpr std::size_t kProfileBlockBOffset = 0x218;
constexpr std::size_t kProfileBlockAOffset = 0x298;
constexpr std::size_t kProfileBlockSize = 128;
constexpr std::size_t kProfileScreenOffset = 0x318;  // width, height, depth
constexpr std::size_t kProfilePairOffset = 0x3A4;
constexpr std::size_t kProfileValueOffset = 0x3AC;

// 0 on success.
int get_device_profile(const char* name, void* record);
// Negative on failure, else the six MAC bytes are in `mac`.
int read_mac(unsigned char mac[6]);
// 0 on success.
int translate_wyx_profile(int zero, int head, void* record);
// The profile by name ("profile0"), in the layout above; 0 on success.
int get_wyx_profile(const char* name, void* record);

// Server groups of a connection profile, as the device shell hands them to
// the library to fill.
constexpr std::size_t kServerNameSize = 128;
constexpr std::size_t kGroupServersMax = 32;
constexpr std::size_t kServerGroupsMax = 32;
struct hv_server_group {
    char name[kServerNameSize];
    uint32_t server_count;
    char servers[kGroupServersMax][kServerNameSize];
};
struct hv_server_groups {
    char selected[kServerNameSize];  // name of the group in use
    uint32_t group_count;
    hv_server_group groups[kServerGroupsMax];
};
// Connection profile ("conn0"): the record's first u32 is the
// automatic-connection mode; the groups go into `groups`. 0 on success.
int get_connection_profile(const char* name, void* record, hv_server_groups* groups);

}  // extern "C"
