// The control slot's commands on the device (DeviceLink::ControlSlot).
#include <algorithm>
#include <string>
#include <vector>

#include "device_link.h"
#include "handshake_steps.h"
#include "linkwire/control_messages.h"
#include "linkwire/server_messages.h"
#include "socket_io.h"

namespace wyx {

namespace {

constexpr const char* kWrongSize = "(%s) cmd %x - wrong slot data size";
// A plain request must hold at least the full record header; HandshakePropertyRequest checks this
// size before it tries to read the record.
constexpr std::size_t kHandshakeRequestMinBody = linkwire::kPlainPropertyHeaderSize;

// Takes the text up to its first zero, or the whole field when it has none, so a completely filled
// field is never read past its end. The result is a view into the context's own array, not a copy.
std::u16string_view field_text(const char16_t* field, std::size_t size) {
    return std::u16string_view(field, std::find(field, field + size, u'\0') - field);
}

}  // namespace

// Translates the plug-in context into the profile from which the encrypted client message is
// built. ServerKey calls it at the moment of sending, so the message carries the context's values
// as they stand when the server key arrives. Nothing in the context is changed.
linkwire::ClientDescriptorProfile descriptor_profile(const ClientContext& context) {
    linkwire::ClientDescriptorProfile profile;
    // The last byte of the serial field is never used as text: at most 31 of its 32 characters are
    // taken, fewer if a zero comes first.
    profile.serial.assign(context.serial, strnlen(context.serial, sizeof context.serial - 1));
    profile.compatibility_mode = context.compatibility != 0;
    profile.user_name = field_text(context.user_name, std::size(context.user_name));
    profile.password = field_text(context.password, std::size(context.password));
    profile.logon_mode = context.logon_mode;
    profile.width = context.width;
    profile.height = context.height;
    profile.depth = context.depth;
    // The count is capped at the size of the array, so a count of 25 still reads only the 20
    // entries that exist.
    for (uint32_t i = 0; i < std::min<uint32_t>(context.video_mode_count, kMaxVideoModes); ++i) {
        profile.video_modes.push_back({context.video_modes[i].width, context.video_modes[i].height});
    }
    profile.optional_blocks_announced = context.optional_blocks != 0;
    profile.block_a = field_text(context.block_a, std::size(context.block_a));
    profile.block_b = field_text(context.block_b, std::size(context.block_b));
    profile.usb_enabled = context.usb_enabled != 0;
    profile.head = context.head;
    // The sense is reversed here: the context says what the device can do, the descriptor says
    // what is switched off. A stream_capable of 0 therefore sets the flag.
    profile.jpeg_disabled = context.stream_capable == 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const slot_manager& manager = context.slots[slot];
        linkwire::ChannelSettings& channel = profile.channels[slot];
        // Starts the entry from its defaults, so a slot without a plug-in keeps default versions
        // and doesn't inherit what the profile held before. Protection flags and cipher index are
        // still copied for such a slot.
        channel = {};
        if (manager.cap) {
            channel.cap_version_first = manager.cap->version_first;
            channel.cap_version_second = manager.cap->version_second;
        }
        channel.receive_protected = manager.receive_protected != 0;
        channel.send_protected = manager.send_protected != 0;
        // Only the two low bits count, which keeps the index within 0 to 3; a stored 5 becomes 1.
        channel.cipher_index = manager.cipher_index & 3;
    }
    return profile;
}

// Reads the command word and hands the body to the matching step. The result is 0 when the message
// was handled or ignored, which includes unknown commands, and -1 when a step failed or the server
// sent a critical text. Handlers that cut off the command word without a length check, such as
// PropertyRequest, depend on the read here having succeeded.
int DeviceLink::ControlSlot(std::span<uint8_t> body) {
    uint32_t command = 0;
    if (!linkwire::GetU32(body, 0, command)) return 0;  // too short to name a command: nothing to do
    switch (command) {
    case linkwire::kCmdSrvMsgA: return ServerKey(body);
    case linkwire::kCmdSrvMsgB: return ServerDescription(body);
    case linkwire::kCmdPing: log_.Log(1, "***** PING!!! *****\n"); return 0;
    case linkwire::kCmdPong: log_.Log(1, "***** PONG!!! *****\n"); return 0;
    case linkwire::kCmdCriticalText: {
        // The text ends at its zero or at the end of the message.
        const auto text = body.subspan(linkwire::kCommandSize);
        // The message bytes need not end in a zero, so they are copied into a string before being
        // logged with %s.
        const std::string shown(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
        log_.Log(1, "critical message: %s\n", shown.c_str());
        return -1;
    }
    case linkwire::kCmdPropertyRequest: return PropertyRequest(body);
    case linkwire::kCmdHandshakePropertyRequest: return HandshakePropertyRequest(body);
    default: return 0;
    }
}

// First handshake step: takes the server's key and answers with the encrypted client descriptor.
// The stage moves on only when the whole answer has been written; after any failure it stays at
// kConnected and the result is -1.
int DeviceLink::ServerKey(std::span<const uint8_t> body) {
    log_.Log(1, "*** ctrl 0x102: recv_server_desc_rsa: sz %zu need sz %u\n", body.size(), linkwire::kSrvMsgABodySize);
    // Checked before the body is looked at, so a repeated key message can't replace the session
    // state that an earlier one set up.
    if (stage_ != Stage::kConnected) {
        log_.Log(1, "(%s) cmd %x - handshake message repeated or out of order", "control_slot", linkwire::kCmdSrvMsgA);
        return -1;
    }
    // The exact size must be established first, because the log line below reads the exponent and
    // key size straight from fixed offsets in the body.
    if (body.size() != linkwire::kSrvMsgABodySize) {
        log_.Log(1, kWrongSize, "control_slot", linkwire::kCmdSrvMsgA);
        return -1;
    }
    log_.Log(1, "*** ctrl 0x102: Pubkey_e %d Pubkey_size %d\n", body[linkwire::kSrvMsgAExponentOffset],
             body[linkwire::kSrvMsgAKeyWordsOffset]);
    // Works on context_.crypt, the same state that build_encrypted_cli_msg_b uses next, so the two
    // calls can't change places.
    if (!accept_server_key(context_.crypt, body)) {
        log_.Log(1, "(%s) cmd %x - server key refused", "control_slot", linkwire::kCmdSrvMsgA);
        return -1;
    }
    log_.Log(1, "*** ctrl 0x102: Init Session Crypt done\n");
    log_.Log(2, "client descriptor addr %08X\n", 0u);
    const auto message = build_encrypted_cli_msg_b(descriptor_profile(context_), context_.crypt);
    if (!message) {
        log_.Log(1, "(%s) Error encrypting client desc", "send_encrypt_client_desc");
        log_.Log(1, "(%s) error sending encrypted client desc", "control_slot");
        return -1;
    }
    const std::span bytes(*message);
    log_.Log(2, "cd size %zu  (%d %d)\n", bytes.size() - linkwire::kSlotHeaderSize - 4, 1540, 2644);
    // Three adjoining views of one message, in wire order: slot header, 4-byte command, then the
    // rest. Together they cover each byte once. They are kept apart so that a failed write can be
    // logged by the part it hit; they point into message, which has to outlive the loop.
    const struct {
        std::span<const uint8_t> part;
        const char* failure;
    } parts[] = {
        {bytes.first(linkwire::kSlotHeaderSize), "(%s) error sending slot header"},
        {bytes.subspan(linkwire::kSlotHeaderSize, 4), "(%s) error sending slot command"},
        {bytes.subspan(linkwire::kSlotHeaderSize + 4), "(%s) error sending desc"},
    };
    for (const auto& [part, failure] : parts) {
        // A short write counts as a failure just like an error, and the remaining parts are then
        // not sent.
        if (tx(log_, context_.socket, part.data(), part.size(), false) != long(part.size())) {
            log_.Log(1, failure, "send_encrypt_client_desc");
            log_.Log(1, "(%s) error sending encrypted client desc", "control_slot");
            return -1;
        }
    }
    stage_ = Stage::kKeyAccepted;
    log_.Log(1, "*** ctrl 0x102: Encrypted Client Description sent\n");
    return 0;
}

// Second handshake step, valid only after ServerKey has succeeded. It checks the server's
// description against the session state and opens the running stage. A second description finds
// the stage already at kRunning and is refused.
int DeviceLink::ServerDescription(std::span<const uint8_t> body) {
    if (stage_ != Stage::kKeyAccepted) {
        log_.Log(1, "(%s) cmd %x - handshake message repeated or out of order", "control_slot", linkwire::kCmdSrvMsgB);
        return -1;
    }
    switch (accept_server_description(context_.crypt, body)) {
    case ServerDescriptionCheck::kWrongSize: log_.Log(1, kWrongSize, "control_slot", linkwire::kCmdSrvMsgB); return -1;
    case ServerDescriptionCheck::kUndecryptable:
        log_.Log(1, "(%s) Error decrypting server desc", "control_slot");
        return -1;
    case ServerDescriptionCheck::kWrongHash:
        // Decryption did succeed in this case and only the hash differs, so the log reports both
        // facts in that order.
        log_.Log(1, "*** ctrl 0x104: Server Description decrypted\n");
        log_.Log(1, "protocol error: incorrect server hash\n");
        return -1;
    case ServerDescriptionCheck::kAccepted: break;
    }
    log_.Log(1, "*** ctrl 0x104: Server Description decrypted\n");
    log_.Log(1, "*** ctrl 0x104: Server Description Hash passed\n");
    stage_ = Stage::kRunning;
    return 0;
}

// Answers a property request whose record arrives as a protected packet behind a clear command
// word. The steps are unprotect, read the record, gather the value, build the reply, send; a
// failure at any of them gives -1.
int DeviceLink::PropertyRequest(std::span<uint8_t> body) {
    std::size_t offset = 0, length = 0;
    const auto packet = body.subspan(linkwire::kCommandSize);
    // On success offset and length mark where the payload lies inside packet. The record must be
    // read from that range only, not from the start of the packet.
    if (unprotect_packet(context_.crypt, packet.data(), packet.size(), offset, length, 0) != 0) {
        log_.Log(1, "(%s) cmd %x - data decryption error", "control_slot", linkwire::kCmdPropertyRequest);
        return -1;
    }
    linkwire::PropertyRecord record{};
    // Fails when the payload is shorter than a whole record, so a partly filled record is never
    // acted on.
    if (!linkwire::GetBytes(packet.subspan(offset, length), 0, linkwire::RecordBytes(record))) {
        log_.Log(1, kWrongSize, "control_slot", linkwire::kCmdPropertyRequest);
        return -1;
    }
    log_.Log(1, "*** ctrl 0x10f: cmd %x , property ID %d\n", linkwire::kCmdPropertyRequest, record.property_id);
    // Stays empty unless the MAC address is what was asked for; the address is read afresh for
    // each such request. If reading fails, this handler stops without replying.
    std::optional<linkwire::MacAddress> mac;
    if (record.property_id == linkwire::kPropertyMacAddress) {
        log_.Log(1, "*** ctrl 0x10f: MAC address request\n");
        mac = read_mac_();
        if (!mac) {
            log_.Log(1, "(%s) cmd %x - Error getting MAC addr\n", "control_slot", linkwire::kCmdPropertyRequest);
            return -1;
        }
    } else if (record.property_id == linkwire::kPropertyMaxJpegWidth) {
        log_.Log(1, "*** ctrl 0x10f: Max JPEG width request\n");
    }
    const auto reply = linkwire::AnswerPropertyRequest(linkwire::kCmdPropertyRequest, record, mac);
    if (!reply) return -1;
    log_.Log(1, "*** ctrl 0x10f: send_property_reply: cmd=%u, data_size=%u, result=%u, crypt=%d\n", reply->command,
             reply->record.data_size, reply->record.result, reply->is_protected ? 1 : 0);
    return SendPropertyReply(*reply) ? 0 : -1;
}

// The unprotected counterpart of PropertyRequest: the record is read directly from the body, with
// no decryption step.
int DeviceLink::HandshakePropertyRequest(std::span<const uint8_t> body) {
    linkwire::PropertyRecord record{};
    if (body.size() < kHandshakeRequestMinBody || !linkwire::ReadPlainPropertyRecord(body, record)) {
        log_.Log(1, kWrongSize, "control_slot", linkwire::kCmdHandshakePropertyRequest);
        return -1;
    }
    std::optional<linkwire::MacAddress> mac;
    if (record.property_id == linkwire::kPropertyMacAddress) {
        log_.Log(1, "*** ctrl 0x113: MAC address request\n");
        mac = read_mac_();
        // Unlike in PropertyRequest, a failed read doesn't end the handler here. The empty address
        // is passed on, and AnswerPropertyRequest decides whether there is a reply to send.
        if (!mac) log_.Log(1, "(%s) cmd %x - Error getting MAC addr", "control_slot", 0x113);
    }
    const auto reply = linkwire::AnswerPropertyRequest(linkwire::kCmdHandshakePropertyRequest, record, mac);
    if (!reply || !SendPropertyReply(*reply)) {
        log_.Log(1, "(%s) cmd %x - error sending reply", "control_slot", 0x113);
        return -1;
    }
    log_.Log(1, "*** ctrl 0x113: Response to Server sent\n");
    return 0;
}

// Sends a reply in the form its is_protected flag asks for, and returns false if protecting or
// sending fails. A plain reply goes out as built; a protected one becomes the command word
// followed by one packet.
bool DeviceLink::SendPropertyReply(const linkwire::PropertyReply& reply) {
    if (!reply.is_protected) return SendControl(linkwire::PlainPropertyReplyBody(reply));
    const auto payload = linkwire::PropertyReplyPayload(reply);
    // Protection makes the payload longer, so 16 spare bytes are reserved. A 40-byte payload gets
    // 56 bytes of room after the command; if the packet takes 48, the resize below drops the other
    // 8, so no unused bytes are sent.
    std::vector<uint8_t> body(linkwire::kCommandSize + payload.size() + 16);
    // The command stays in the clear so that the receiver can tell what the message is before
    // unprotecting the rest, just as ControlSlot does.
    linkwire::PutU32(body, 0, reply.command);
    std::size_t length = 0;
    if (protect_packet0(context_.crypt, payload.data(), payload.size(), body.data() + linkwire::kCommandSize,
                        body.size() - linkwire::kCommandSize, length) != 0) {
        return false;
    }
    body.resize(linkwire::kCommandSize + length);
    return SendControl(body);
}

}  // namespace wyx
