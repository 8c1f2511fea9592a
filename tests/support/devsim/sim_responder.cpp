/*
 * Turns one request datagram into the replies of a simulated device and applies its changes.
 * read_request checks the magic and picks out the header words, answer_plainly dispatches on the
 * type and builds the undisturbed replies, and apply_fault then spoils them as the device's faults
 * for that type ask. The device is the shared state: set requests alter it, and later replies are
 * built from it afresh. Block data and the setup password are enciphered under a key derived from
 * the device's own information reply, so sim_info_reply and cipher_of call each other.
 */
#include "sim_responder.h"

#include <algorithm>

#include "clientlib/keld_cipher.h"
#include "clientlib/keld_cursor.h"
#include "clientlib/keld_replies.h"

namespace devsim {
namespace {

struct Request {
    // A view of the caller's datagram, not a copy, so a Request must not outlive the buffer it was
    // read from.
    std::span<const std::uint8_t> bytes;
    std::uint16_t type = 0;
    std::uint16_t sequence = 0;
    KeldIdentityWords identity{};
    std::uint32_t argument = 0;
    std::uint32_t index = 0;
};

std::optional<Request> read_request(std::span<const std::uint8_t> bytes) {
    // The shortest request is the 21-byte probe.
    if (bytes.size() < kKeldProbeSize) return std::nullopt;
    KeldReader r(bytes);
    if (r.seek(12).u32() != kKeldMagic) return std::nullopt;
    Request q;
    q.bytes = bytes;
    // The reads run on from the magic at 12: type at 16, sequence at 18, a skipped word at 20,
    // identity at 24 and 28, argument at 32, index at 36. Dropping or reordering one shifts all
    // that follow.
    q.type = r.u16();
    q.sequence = r.u16();
    // Bytes the request does not have read as zero.
    r.u32();
    q.identity.word1 = r.u32();
    q.identity.word2 = r.u32();
    q.argument = r.u32();
    q.index = r.u32();
    return q;
}

// A text cut so that its NUL fits the field: a peer may have filled it.
std::string fit(const std::string& text, std::size_t width) { return text.substr(0, width - 1); }

// A text's bytes, for fields a device may fill without a NUL.
std::span<const std::uint8_t> raw(const std::string& text) {
    // The callers pass a substr temporary, which lives until the end of the full expression, so
    // the span stays valid for the bytes() call but must not be kept in a variable.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The request's header echoed, the total length at 20 and the error word at 32.
KeldDatagram typed_reply(const Request& q, std::uint32_t error_word, std::size_t data_size = 0) {
    KeldDatagram d(kKeldHeaderSize + data_size, 0);
    // A 21-byte probe fills only the first 21 header bytes and the rest stay zero; of a longer
    // request nothing past the header is echoed. The error word then replaces the request's
    // argument at 32.
    std::copy_n(q.bytes.begin(), std::min(q.bytes.size(), kKeldHeaderSize), d.begin());
    KeldWriter(d).seek(20).u32(static_cast<std::uint32_t>(d.size())).seek(32).u32(error_word);
    return d;
}

KeldDatagram string_list_reply(const Request& q, const std::vector<std::string>& strings) {
    KeldDatagram d = typed_reply(q, 0);
    for (const auto& s : strings) {
        d.insert(d.end(), s.begin(), s.end());
        d.push_back(0);
    }
    // typed_reply wrote the length of a bare header, so it is written again once the strings are
    // in: "a" and "bc" add 2 + 3 = 5 bytes. The writer is made only now because growing the
    // datagram may have moved its bytes.
    KeldWriter(d).seek(20).u32(static_cast<std::uint32_t>(d.size()));
    return d;
}

KeldDatagram profile_reply(const Request& q, const SimProfile& profile) {
    // A configured size below the plain profile is raised to it, so the fixed fields have room and
    // the subtraction below cannot wrap.
    const std::size_t size = std::max(profile.reply_size, kKeldProfileSize);
    KeldDatagram d = typed_reply(q, 0, size - kKeldHeaderSize);
    const KeldProfileFields& p = profile.fields;
    KeldWriter w(d);
    w.seek(40).u32(p.enabled ? 1 : 0).u32(p.server_address);
    // The widths keep the layout: 48 + 48 = 96 for the user name, 96 + 32 = 128 for the auto-logon
    // byte, 129 + 31 = 160 for the video mode. A 48-character connection name loses its last
    // character to the NUL.
    w.text(fit(p.connection_name, 48), 48).text(fit(p.user_name, 32), 32).u8(p.auto_logon ? 1 : 0);
    w.text(fit(p.domain, 31), 31);
    w.u16(p.video_mode_index).u16(p.refresh_rate).u32(p.start_program ? 1 : 0);
    w.seek(176).text(fit(p.program, 64), 64).text(fit(p.working_folder, 64), 64);
    if (size >= kKeldProfileSize + 4) w.seek(kKeldProfileSize).u32(p.mode_code.value_or(0));
    // As many entries as fit; the zero that ends the list is the zeroed tail.
    for (const KeldModeEntry& entry : p.modes) {
        if (size - w.position() < kKeldModeEntrySize) break;
        w.u32(entry.mode_code).bytes(entry.refresh_rates);
    }
    return d;
}

// The key comes from bytes that every head reports alike.
KeldDeviceCipher cipher_of(const SimDevice& device, const KeldMaskSeeds& seeds) {
    // Without seeds sim_info_reply leaves the setup password plain and does not call back here;
    // passing them on would recurse without end.
    const KeldDatagram info = sim_info_reply(device, 0, 0, std::nullopt);
    return KeldDeviceCipher(keld_device_key(std::span<const std::uint8_t, kKeldInfoReplySize>(info), seeds));
}

// A block reply of `data`, enciphered when the device says so; an error
// word when the device has no such block or cannot encipher.
KeldDatagram block_reply(const Request& q, const SimDevice& device,
                         const std::optional<std::vector<std::uint8_t>>& data,
                         const std::optional<KeldMaskSeeds>& seeds) {
    const bool enciphered = device.flags == kKeldFlagEnciphered;
    // The refusal comes before any data is copied, so an enciphering device without seeds never
    // sends its block in the clear.
    if (!data || (enciphered && !seeds)) return typed_reply(q, kSimErrorRefused);
    KeldDatagram d = typed_reply(q, 0, data->size());
    std::copy(data->begin(), data->end(), d.begin() + kKeldHeaderSize);
    if (enciphered) cipher_of(device, *seeds).encipher_data(d);
    return d;
}

// Stores the data of a set-block request of exactly `size` bytes.
std::uint32_t store_block(const Request& q, const SimDevice& device, std::optional<std::vector<std::uint8_t>>& block,
                          std::size_t size, const std::optional<KeldMaskSeeds>& seeds) {
    const bool enciphered = device.flags == kKeldFlagEnciphered;
    // A device without this block refuses to be given one, and a refused request leaves the stored
    // block as it was.
    if (!block || q.bytes.size() != size || (enciphered && !seeds)) return kSimErrorRefused;
    KeldDatagram d(q.bytes.begin(), q.bytes.end());
    if (enciphered) cipher_of(device, *seeds).decipher_data(d);
    block->assign(d.begin() + kKeldHeaderSize, d.end());
    return 0;
}

std::uint32_t set_info(const Request& q, SimDevice& device) {
    // One length check covers every field, since each has a fixed offset whether or not its mask
    // bit is set. It comes before the first assignment, so a short request changes nothing; a mask
    // of 0 succeeds and changes nothing either.
    if (q.bytes.size() < kKeldSetInfoSize) return kSimErrorRefused;
    KeldReader r(q.bytes);
    const std::uint32_t mask = q.argument;
    if (mask & kKeldSetAddresses) {
        device.static_address = r.seek(36).u32();
        device.gateway_address = r.u32();
        device.address_mode = r.u32();
    }
    if (mask & kKeldSetProtection) device.protection_off = r.seek(56).u32();
    if (mask & kKeldSetPassword) {
        auto password = r.seek(60).bytes(kKeldSetupPasswordSize);
        std::copy(password.begin(), password.end(), device.setup_password.begin());
    }
    if (mask & kKeldSetName) {
        device.name = r.seek(85).text(kKeldNameSize);
        device.auto_profile_index = r.u32();
    }
    return 0;
}

std::uint32_t set_profile(const Request& q, SimDevice& device) {
    // Size and argument must name the same form; the long size with the short form's argument is
    // refused.
    const bool short_form = q.bytes.size() == kKeldProfileSize && q.argument == kKeldProfileArgument;
    const bool long_form = q.bytes.size() == kKeldProfileWithModesSize && q.argument == kKeldProfileWithModesArgument;
    auto fields = keld_parse_profile_reply(q.bytes);
    if (q.index >= device.profiles.size() || !(short_form || long_form) || !fields) return kSimErrorRefused;
    SimProfile& profile = device.profiles[q.index];
    // The mode list is what the device offers, not what it is told.
    fields->modes = std::move(profile.fields.modes);
    // The short form carries no mode code, so an earlier one is forgotten and a later long reply
    // reports 0.
    if (short_form) fields->mode_code.reset();
    profile.fields = std::move(*fields);
    return 0;
}

std::uint32_t set_group(const Request& q, SimDevice& device) {
    std::vector<std::string> strings = keld_parse_string_list(q.bytes);
    if (strings.empty() || q.bytes.size() > kKeldMaxSetGroupSize) return kSimErrorRefused;
    // The first string is the group's name and the rest are its servers; a name alone makes a
    // group without servers. Groups are appended, even under a name already present, so a client
    // replacing the list sends the begin-groups request first.
    SimServerGroup group{strings.front(), {strings.begin() + 1, strings.end()}};
    device.groups.push_back(std::move(group));
    return 0;
}

std::vector<KeldDatagram> answer_plainly(const Request& q, SimDevice& device,
                                         const std::optional<KeldMaskSeeds>& seeds) {
    // Set-info, both profile types and reset require the requester to name this device by its
    // identity words; the other types are answered without consulting them.
    const bool identified = q.identity.word1 == device.identity().word1 && q.identity.word2 == device.identity().word2;
    switch (q.type) {
    case kKeldTypeInfo: {
        std::vector<KeldDatagram> per_head;
        // One datagram per head, in the configured order: heads=213 gives three replies numbered
        // 2, 1 and 3.
        for (std::uint32_t head : device.heads) per_head.push_back(sim_info_reply(device, head, q.sequence, seeds));
        return per_head;
    }
    case kKeldTypeSetInfo: return {typed_reply(q, identified ? set_info(q, device) : kSimErrorRefused)};
    case kKeldTypeGetProfile:
        if (!identified || q.index >= device.profiles.size()) return {typed_reply(q, kSimErrorRefused)};
        return {profile_reply(q, device.profiles[q.index])};
    case kKeldTypeSetProfile: return {typed_reply(q, identified ? set_profile(q, device) : kSimErrorRefused)};
    case kKeldTypeReset:
        if (!identified) return {typed_reply(q, kSimErrorRefused)};
        ++device.resets;
        return {typed_reply(q, 0)};
    case kKeldTypeUpdateLatest:
    case kKeldTypeUpdateFromHost: {
        if (q.bytes.size() != kKeldCommandSize) return {typed_reply(q, kSimErrorRefused)};
        // A command's payload starts at 20, over the places where read_request looks for identity,
        // argument and index, so those fields of q mean nothing here.
        auto payload = q.bytes.subspan(20, kKeldCommandPayloadSize);
        device.commands.emplace_back(payload.begin(), payload.end());
        return {typed_reply(q, 0)};
    }
    case kKeldTypeGetGroupNames: {
        std::vector<std::string> names;
        for (const auto& group : device.groups) names.push_back(group.name);
        return {string_list_reply(q, names)};
    }
    case kKeldTypeGetGroupServers: {
        if (q.index >= device.groups.size()) return {typed_reply(q, kSimErrorRefused)};
        const SimServerGroup& group = device.groups[q.index];
        std::vector<std::string> strings{group.mislabelled ? group.name + " (other)" : group.name};
        strings.insert(strings.end(), group.servers.begin(), group.servers.end());
        return {string_list_reply(q, strings)};
    }
    case kKeldTypeSetGroup: return {typed_reply(q, set_group(q, device))};
    case kKeldTypeBeginGroups: device.groups.clear(); return {typed_reply(q, 0)};
    case kKeldTypeGetServerNames: return {string_list_reply(q, device.server_names)};
    case kKeldTypeGetBlock:
        return {block_reply(q, device,
                            q.index == 1   ? device.block_form1
                            : q.index == 2 ? device.block_form2
                                           : std::nullopt,
                            seeds)};
    case kKeldTypeSetBlock: {
        // Any index but 1 picks form 2 here, but an index whose block size is 0 is refused below
        // before the block is touched.
        auto& block = q.index == 1 ? device.block_form1 : device.block_form2;
        const std::size_t size = keld_block_size(q.index);
        return {typed_reply(q, size == 0 ? kSimErrorRefused : store_block(q, device, block, size, seeds))};
    }
    case kKeldTypeRefreshServers: ++device.server_refreshes; return {typed_reply(q, 0)};
    case kKeldTypeGetExtBlock: return {block_reply(q, device, device.ext_block, seeds)};
    case kKeldTypeSetExtBlock:
        return {typed_reply(q, store_block(q, device, device.ext_block, kKeldExtBlockSize, seeds))};
    default: return {typed_reply(q, kSimErrorRefused)};
    }
}

void apply_fault(const SimFault& fault, std::uint16_t type, KeldDatagram& d) {
    KeldWriter w(d);
    // An information reply has no error word: its bytes at 32 hold the static address, and its
    // sequence is at 10 instead of 18.
    if (fault.error_word && type != kKeldTypeInfo) w.seek(32).u32(*fault.error_word);
    if (fault.sequence) w.seek(type == kKeldTypeInfo ? 10 : 18).u16(*fault.sequence);
    // The length at 20 of a typed reply is left alone, so a 100-byte reply under truncate:60 still
    // claims 100. Truncation never lengthens, and it comes before the padding: truncate:60 with
    // oversize:5 sends 60 bytes and five zeros.
    if (fault.truncate_to) d.resize(std::min(d.size(), *fault.truncate_to));
    d.resize(d.size() + fault.oversize_by, 0);
}

}  // namespace

KeldDatagram sim_info_reply(const SimDevice& device, std::uint32_t head, std::uint16_t sequence,
                            const std::optional<KeldMaskSeeds>& seeds) {
    KeldDatagram d(kKeldInfoReplySize, 0);
    KeldWriter w(d);
    w.bytes(device.reply_prefix).u16(kKeldInfoReplyMark).u16(sequence).u32(device.model_code);
    w.u16(device.minor_version).u16(device.major_version).u32(device.schema_id).u32(device.build_number);
    w.u32(device.address).u32(device.static_address).u32(device.gateway_address).u32(device.address_mode);
    w.bytes(device.identity_bytes).u32(device.bound_server).text(fit(device.boot_server_text, 32), 32);
    w.u32(device.protection_off).bytes(device.setup_password).u32(device.password_option);
    w.text(fit(device.serial_text, 32), 32);
    // The state text may fill its field without a NUL.
    w.bytes(raw(device.state_text.substr(0, 32)));
    w.seek(176).u32(device.auto_profile_index);
    if (device.name_markers) w.u32(kKeldNameMarker);
    w.seek(192).u32(device.flags).u32(head);
    // So may the firmware text and the name.
    w.seek(216).bytes(raw(device.firmware_text.substr(0, 8)));
    w.seek(225).bytes(raw(device.name.substr(0, kKeldNameSize)));
    if (device.name_markers) w.seek(288).u32(kKeldNameMarker);
    // The flags word must equal the constant; this is no test of a single bit. The password is
    // enciphered in place, after the plain reply is complete.
    if (device.flags == kKeldFlagEnciphered && seeds) {
        cipher_of(device, *seeds).encipher(std::span(d).subspan(92, kKeldSetupPasswordSize));
    }
    return d;
}

std::vector<SimReply> sim_answer(SimDevice& device, std::span<const std::uint8_t> request,
                                 const std::optional<KeldMaskSeeds>& seeds) {
    auto q = read_request(request);
    if (!q) return {};
    const auto found = device.faults.find(q->type);
    static const SimFault kNoFault;
    const SimFault& fault = found == device.faults.end() ? kNoFault : found->second;
    // A silent fault returns before the request is carried out, so a silenced set request changes
    // nothing. With the other faults the device does change, even when the reply is given an error
    // word.
    if (fault.silent) return {};
    std::vector<SimReply> replies;
    for (KeldDatagram& bytes : answer_plainly(*q, device, seeds)) {
        apply_fault(fault, q->type, bytes);
        replies.push_back({std::move(bytes), fault.delay, fault.from_other_port, fault.from_device});
    }
    return replies;
}

}  // namespace devsim
