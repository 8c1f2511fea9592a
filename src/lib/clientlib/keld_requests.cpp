/*
 * Builds outgoing datagrams as zeroed byte vectors, so whatever a builder does not write is sent
 * as zero. Most requests pass through header_request, which lays down the common 40-byte header;
 * those with a body then write it at fixed offsets behind that. The two update requests start from
 * the shorter prefix made by command, and the boot query and answer have a layout of their own.
 * Builders that return an optional give none when a text or block does not fit, whereas the boot
 * answer cuts its name short.
 */
#include "clientlib/keld_requests.h"

#include <algorithm>

#include "clientlib/keld_cursor.h"

namespace {

// The defaults matter: a builder names just the fields its request uses, and the rest go out as
// zero, with the length of a bare header.
struct HeaderFields {
    std::uint16_t type = 0;
    std::uint16_t sequence = 0;
    std::size_t length = kKeldHeaderSize;
    KeldIdentityWords identity{};
    std::uint32_t argument = 0;
    std::uint32_t index = 0;
};

// Writes magic at 12, type at 16, sequence at 18, length at 20, identity words at 24 and 28,
// argument at 32 and index at 36, which ends exactly at 40. The vector is never shorter than that,
// so the header has room whatever length is given.
KeldDatagram header_request(const HeaderFields& h) {
    KeldDatagram d(std::max(h.length, kKeldHeaderSize), 0);
    KeldWriter w(d);
    w.seek(12).u32(kKeldMagic).u16(h.type).u16(h.sequence).u32(static_cast<std::uint32_t>(h.length));
    w.u32(h.identity.word1).u32(h.identity.word2).u32(h.argument).u32(h.index);
    return d;
}

// Sets the length itself, replacing any in `h`, which is a private copy. The data excludes the
// header: 2,068 bytes of data make a datagram of 2,108.
std::optional<KeldDatagram> with_data(HeaderFields h, std::span<const std::uint8_t> data, std::size_t expected) {
    if (data.size() != expected) return std::nullopt;
    h.length = kKeldHeaderSize + data.size();
    KeldDatagram d = header_request(h);
    std::copy(data.begin(), data.end(), d.begin() + kKeldHeaderSize);
    return d;
}

// Fills in just the magic and the code at 16. There is no sequence or length here: the text fields
// of these requests begin at 20, where the common header keeps its length.
KeldDatagram command(std::uint16_t code) {
    KeldDatagram d(kKeldCommandSize, 0);
    KeldWriter(d).seek(12).u32(kKeldMagic).u16(code);
    return d;
}

}  // namespace

// The 0 for an unknown form is what keld_build_set_block tests before it subtracts the header
// size.
std::size_t keld_block_size(std::uint32_t form) {
    if (form == 1) return kKeldBlockForm1Size;
    if (form == 2) return kKeldBlockForm2Size;
    return 0;
}

KeldDatagram keld_build_probe(std::uint16_t sequence) {
    KeldDatagram d = keld_build_info_request(sequence);
    d.resize(kKeldProbeSize);
    // Byte 20 is the low byte of the little-endian length, which header_request set to 40 (0x28);
    // the cut keeps that byte, so it has to be cleared.
    d[20] = 0;
    return d;
}

KeldDatagram keld_build_info_request(std::uint16_t sequence) {
    return header_request({.type = kKeldTypeInfo, .sequence = sequence});
}

std::optional<KeldDatagram> keld_build_set_info(std::uint16_t sequence, KeldIdentityWords identity,
                                                const KeldSetInfoFields& f) {
    // This request reuses the header's last two slots: the field mask travels as the argument at
    // 32 and the static address as the index at 36.
    KeldDatagram d = header_request({.type = kKeldTypeSetInfo,
                                     .sequence = sequence,
                                     .length = kKeldSetInfoSize,
                                     .identity = identity,
                                     .argument = f.field_mask,
                                     .index = f.static_address});
    KeldWriter w(d);
    w.seek(40).u32(f.gateway_address).u32(f.dynamic_address);
    w.seek(56).u32(f.protection_off).bytes(f.setup_password);
    // The name field takes 63 bytes from 85, which puts the profile index at 148.
    w.seek(85).text(f.name, kKeldNameSize).u32(f.auto_profile_index);
    if (!w.ok()) return std::nullopt;
    return d;
}

// The sequence is a constant, not a parameter, so that constant is what the answer is to be
// compared with.
KeldDatagram keld_build_get_profile(KeldIdentityWords identity, std::uint32_t profile_index) {
    return header_request({.type = kKeldTypeGetProfile,
                           .sequence = kKeldSeqGetProfile,
                           .identity = identity,
                           .argument = kKeldProfileArgument,
                           .index = profile_index});
}

// Whether `mode_code` is present settles the length, the argument and the video mode index
// together; they must stay in step. The `modes` list is not sent, since it comes from the device.
std::optional<KeldDatagram> keld_build_set_profile(std::uint16_t sequence, KeldIdentityWords identity,
                                                   std::uint32_t profile_index, const KeldProfileFields& p) {
    const bool with_modes = p.mode_code.has_value();
    KeldDatagram d = header_request({.type = kKeldTypeSetProfile,
                                     .sequence = sequence,
                                     .length = with_modes ? kKeldProfileWithModesSize : kKeldProfileSize,
                                     .identity = identity,
                                     .argument = with_modes ? kKeldProfileWithModesArgument : kKeldProfileArgument,
                                     .index = profile_index});
    KeldWriter w(d);
    w.seek(40).u32(p.enabled ? 1 : 0).u32(p.server_address);
    // These widths mirror keld_parse_profile_reply: name at 48, user at 96, logon byte at 128,
    // domain at 129, so the u16s below fall at 160 and 162. Changing one width shifts what
    // follows, up to the next seek.
    w.text(p.connection_name, 48).text(p.user_name, 32).u8(p.auto_logon ? 1 : 0).text(p.domain, 31);
    w.u16(with_modes ? 0 : p.video_mode_index).u16(p.refresh_rate);
    w.u32(p.start_program ? 1 : 0).u32(0xFFFFFFFF);
    w.seek(176).text(p.program, 64).text(p.working_folder, 64);
    // Only the longer form has bytes at 340; in the shorter one the datagram ends there.
    if (with_modes) w.seek(kKeldProfileSize).u32(*p.mode_code);
    if (!w.ok()) return std::nullopt;
    return d;
}

KeldDatagram keld_build_reset(KeldIdentityWords identity) {
    return header_request({.type = kKeldTypeReset, .identity = identity});
}

KeldDatagram keld_build_update_latest() {
    KeldDatagram d = command(kKeldTypeUpdateLatest);
    KeldWriter(d).seek(20).text("Latest", kKeldCommandFieldSize);
    return d;
}

std::optional<KeldDatagram> keld_build_update_from_host(const std::string& host, const std::string& user,
                                                        const std::string& password, const std::string& file) {
    KeldDatagram d = command(kKeldTypeUpdateFromHost);
    KeldWriter w(d);
    w.seek(20);
    // The list order is the wire order. The fields lie back to back from 20, each padded to the
    // full field size, so a short host does not move the user name.
    for (const std::string* field : {&host, &user, &password, &file}) w.text(*field, kKeldCommandFieldSize);
    if (!w.ok()) {
        std::fill(d.begin(), d.end(), 0);  // the password is not left behind
        return std::nullopt;
    }
    return d;
}

KeldDatagram keld_build_get_group_names() {
    return header_request({.type = kKeldTypeGetGroupNames, .sequence = kKeldSeqDeviceQuery});
}

KeldDatagram keld_build_get_group_servers(std::uint32_t group_index) {
    return header_request({.type = kKeldTypeGetGroupServers, .sequence = kKeldSeqDeviceQuery, .index = group_index});
}

std::optional<KeldDatagram> keld_build_set_group(const std::string& group, const std::vector<std::string>& servers,
                                                 bool more_follow) {
    // Counts one NUL per string, so the datagram ends right after the last one. Group "ab" with
    // server "srv1" gives 40 + 3 + 5 = 48 bytes. The limit is checked before anything is
    // allocated.
    std::size_t length = kKeldHeaderSize + group.size() + 1;
    for (const auto& server : servers) length += server.size() + 1;
    if (length > kKeldMaxSetGroupSize) return std::nullopt;
    KeldDatagram d = header_request(
        {.type = kKeldTypeSetGroup, .sequence = kKeldSeqGroups, .length = length, .argument = more_follow ? 1u : 0u});
    KeldWriter w(d);
    w.seek(kKeldHeaderSize);
    // A field of size + 1 leaves room for the text and its NUL with no padding, which keeps the
    // strings adjacent.
    w.text(group, group.size() + 1);
    for (const auto& server : servers) w.text(server, server.size() + 1);
    // A NUL inside a string would shift the list the device reads.
    if (!w.ok() || group.find('\0') != std::string::npos ||
        std::any_of(servers.begin(), servers.end(), [](const auto& s) { return s.find('\0') != std::string::npos; }))
        return std::nullopt;
    return d;
}

// Shares its sequence with keld_build_set_group; the argument tells the device whether group
// datagrams come after this one.
KeldDatagram keld_build_begin_groups(bool groups_follow) {
    return header_request(
        {.type = kKeldTypeBeginGroups, .sequence = kKeldSeqGroups, .argument = groups_follow ? 1u : 0u});
}

KeldDatagram keld_build_get_server_names() {
    return header_request({.type = kKeldTypeGetServerNames, .sequence = kKeldSeqDeviceQuery});
}

KeldDatagram keld_build_get_block(std::uint32_t form) {
    return header_request({.type = kKeldTypeGetBlock, .sequence = kKeldSeqGetBlock, .index = form});
}

std::optional<KeldDatagram> keld_build_set_block(std::uint32_t form, std::span<const std::uint8_t> data) {
    const std::size_t size = keld_block_size(form);
    // Without this exit the unsigned subtraction below would wrap to a huge expected size for an
    // unknown form.
    if (size == 0) return std::nullopt;
    return with_data({.type = kKeldTypeSetBlock, .sequence = kKeldSeqSetBlock, .index = form}, data,
                     size - kKeldHeaderSize);
}

KeldDatagram keld_build_refresh_servers() {
    return header_request({.type = kKeldTypeRefreshServers, .sequence = kKeldSeqRefreshServers});
}

KeldDatagram keld_build_get_ext_block() {
    return header_request({.type = kKeldTypeGetExtBlock, .sequence = kKeldSeqGetBlock, .index = 1});
}

std::optional<KeldDatagram> keld_build_set_ext_block(std::span<const std::uint8_t> data) {
    return with_data({.type = kKeldTypeSetExtBlock, .sequence = kKeldSeqGetBlock, .index = 1}, data,
                     kKeldExtBlockSize - kKeldHeaderSize);
}

// Carries no magic or common header, just the code at 8 that keld_is_boot_query looks for.
KeldDatagram keld_build_boot_query() {
    KeldDatagram d(kKeldBootQuerySize, 0);
    KeldWriter(d).seek(8).u32(kKeldBootQueryCode);
    return d;
}

KeldDatagram keld_build_boot_answer(const std::string& name, std::uint32_t server_address) {
    KeldDatagram d(kKeldBootAnswerSize, 0);
    KeldWriter w(d);
    w.seek(12).u32(kKeldBootServerMagic).u32(1);
    // One unit is held back so that the name field, 20 to 83, ends in a zero unit even for a name
    // that is cut.
    const std::size_t units = std::min(name.size(), kKeldBootNameUnits - 1);
    // The cast to an unsigned byte prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9, and
    // keld_parse_boot_answer can narrow it back.
    for (std::size_t i = 0; i < units && name[i] != '\0'; ++i) w.u16(static_cast<std::uint8_t>(name[i]));
    w.seek(84).u32(server_address);
    return d;
}
