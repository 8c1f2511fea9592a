/*
 * Runs the server's side of the handshake with a device. NegotiateDevice sets the order: CliMsgA
 * is answered by a description or a public key, CliMsgB brings the descriptor, the MAC address is
 * requested, and SrvMsgB closes the exchange. Each parse or build step handles one message and
 * throws HandshakeError on refusal; Handshake catches it, tells the device and cleans up. The
 * steps share the encryption settings kept in the connection and the key filed in the table under
 * its process_id.
 */
#include "link/handshake/server_handshake.h"

#include <cstdio>
#include <vector>

#include "cryptlib/authenticators.h"
#include "cryptlib/record.h"
#include "link/common/link_state.h"
#include "link/framing/slot_roles.h"
#include "sys/log.h"
#include "sys/wiped_buffer.h"

using linkwire::ClientDescriptor;
using linkwire::GetU16;
using linkwire::GetU32;
using linkwire::kAuthenticatorOffset;
using linkwire::kCmdSrvMsgA;
using linkwire::kCmdSrvMsgB;
using linkwire::kMacRequestValue;
using linkwire::kMacWordsOffset;
using linkwire::kMinPropertyReplyBody;
using linkwire::kServerDescriptionSize;
using linkwire::kServerReservedOffset;
using linkwire::kServerTagOffset;

namespace {

// The code reaches the device through Handshake, while the text goes only to the log.
[[noreturn]] void fail(int code, std::string text = {}) { throw HandshakeError{code, std::move(text)}; }

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Longer texts are cut to 127 characters. The arguments pass through C varargs, so they must
    // be plain values that match the pattern.
    char text[128];
    snprintf(text, sizeof text, pattern, args...);
    return text;
}

// One control message read into `buffer`; its body. Nothing read: the
// line is logged (when there is one) and the step fails with `code`.
std::span<uint8_t> read_control(DeviceConnection& connection, std::span<uint8_t> buffer, const char* failure_line,
                                int code) {
    if (!connection.ReadMessage(buffer, kHandshakeMaxBody, kControlSlot)) {
        if (failure_line) HV_LOG(LOG_LEVEL_ERROR, "%s", failure_line);
        fail(code);
    }
    // The body is a view into `buffer` and lasts until the next read into it, so each message must
    // be used up before the following one is read.
    SlotHeader header = DecodeSlotHeader(buffer.first<kSlotHeaderSize>());
    return buffer.subspan(kSlotHeaderSize, header.length);
}

// Sends a whole server message; a short send is logged and fails with `code`.
void send_or_fail(DeviceConnection& connection, std::span<const uint8_t> message, const char* failure_line, int code) {
    if (!connection.SendAll(message)) {
        HV_LOG(LOG_LEVEL_ERROR, "%s", failure_line);
        fail(code);
    }
}

}  // namespace

// The returned descriptor is a view into `body`, not a copy.
CliMsgA ParseCliMsgA(std::span<const uint8_t> body) {
    uint32_t command = 0;
    uint16_t flags = 0;
    if (!GetU32(body, 0, command) || command != linkwire::kCmdCliMsgA) fail(kNegCliMsgA);
    if (!GetU16(body, kCliMsgAFlagsOffset, flags)) fail(kNegCliMsgA);
    CliMsgA request;
    // Modes 4 and 6 ask for encryption and may come in the simple form. In any other mode the body
    // must be longer than the simple form, because the descriptor is then expected in it.
    uint16_t mode = flags & kHandshakeModeMask;
    if (mode == 4 || mode == 6) {
        request.encrypted = true;
    } else if (body.size() <= kCliMsgABodySimple) {
        fail(kNegCliMsgA);
    }
    request.key_derivation = (flags & kKeyDerivationFlag) != 0;
    request.descriptor = body.subspan(4);
    return request;
}

// A plain request is answered with a description built from its descriptor, and no key is made. An
// encrypted one gets a fresh key pair, filed under process_id, where UnprotectDescriptor needs it
// later.
size_t BuildSrvMsgA(DeviceConnection& connection, cryptlib::KeyPairTable& table, const CliMsgA& request,
                    std::span<uint8_t> out) {
    if (!request.encrypted) return linkwire::BuildServerDescription(out, kCmdSrvMsgA, 0, request.descriptor);
    cryptlib::KeyPairRequest pair;
    pair.key_id = connection.process_id;
    pair.bit_count = kServerKeyBits;
    // The length is checked before it is used, since a view longer than the modulus array would be
    // undefined behaviour.
    if (cryptlib::GenerateKeyPair(table, pair) != cryptlib::kCryptSuccess || pair.modulus_length == 0 ||
        pair.modulus_length > pair.modulus.size()) {
        fail(kNegCrypto);
    }
    return linkwire::BuildSrvMsgAKey(out, pair.public_exponent, std::span(pair.modulus).first(pair.modulus_length));
}

// Works in place on `data`. A check field selects unprotecting with verification against it; null
// selects protecting.
void ProtectHandshakeRecord(DeviceConnection& connection, cryptlib::KeyPairTable& table, std::span<uint8_t> data,
                            uint8_t* check_field) {
    cryptlib::RecordRequest request;
    request.key_id = connection.process_id;
    request.flags = check_field ? (cryptlib::kRecordUnprotect | cryptlib::kRecordCheck) : cryptlib::kRecordProtect;
    // This setting comes from the device's CliMsgA and applies to both directions, so that the two
    // sides use the same kind of key.
    if (connection.key_derivation) request.flags |= cryptlib::kRecordDerivedKey;
    request.cipher_index = cryptlib::kRecordCipherIndex;
    if (check_field) std::copy_n(check_field, cryptlib::kRecordCheckSize, request.check);
    request.data = data;
    if (cryptlib::ProtectRecord(table, request) != cryptlib::kCryptSuccess) fail(kNegCrypto);
}

void UnprotectDescriptor(DeviceConnection& connection, cryptlib::KeyPairTable& table, ClientDescriptor& descriptor) {
    // The limits include both ends: 128 and 1024 pass, 127 and 1025 are refused.
    uint32_t bits = descriptor.key_bits;
    if (bits < 128 || bits > 1024) fail(kNegCrypto, format("Invalid key bit count (%d)", static_cast<int>(bits)));
    cryptlib::SessionKeyRequest key;
    key.key_id = connection.process_id;
    key.bit_count = bits;
    key.key_block = linkwire::GetKeyBlock(descriptor);
    // The session key has to be in place before the sections are unprotected, as both calls use
    // the same key id.
    if (auto status = cryptlib::SetSessionKey(table, key); status != cryptlib::kCryptSuccess) {
        fail(kNegCrypto, format("SetSessionKey() failed (%d)", static_cast<int>(status)));
    }
    // The sections hold the password: the gathered copy is wiped whatever happens.
    WipedBuffer<uint8_t> sections(static_cast<uint32_t>(linkwire::ProtectedSize(descriptor)));
    std::span<uint8_t> gathered(sections.Data(), sections.Count());
    linkwire::GatherProtectedSections(descriptor, gathered);
    // The sections share one digest and are therefore unprotected as one joined record. They are
    // scattered back only after this succeeds; a failure throws and leaves the descriptor's
    // sections as they arrived.
    ProtectHandshakeRecord(connection, table, gathered, descriptor.section_digest);
    linkwire::ScatterProtectedSections(descriptor, gathered);
}

void ParseCliMsgB(DeviceConnection& connection, cryptlib::KeyPairTable& table, std::span<uint8_t> body,
                  ClientDescriptor& descriptor) {
    uint32_t command = 0;
    // A successful read also proves that four bytes are there, which the subspan(4) below relies
    // on.
    if (!GetU32(body, 0, command) || command != linkwire::kCmdCliMsgB) fail(kNegCliMsgB);
    // A device that chose the plain mode gets this far and is refused here, before its descriptor
    // is read.
    if (!connection.encrypted) fail(kNegPlainCliMsgB);
    if (!linkwire::ReadClientDescriptor(body.subspan(4), descriptor)) fail(kNegCliMsgB);
    // The optional blocks are protected only in a full descriptor; a flag that
    // disagrees with the length would make the sections reach past what came.
    if (linkwire::WireSize(descriptor) != body.size() - 4) {
        fail(kNegCrypto, format("Descriptor of %d bytes with flags 0x%x", static_cast<int>(body.size() - 4),
                                static_cast<unsigned>(descriptor.flags)));
    }
    UnprotectDescriptor(connection, table, descriptor);
    linkwire::ScrambleSerial(descriptor);
}

// Stores the words in the connection, from where MakeLinkDeviceRecord copies them.
void ParsePropertyReply(DeviceConnection& connection, std::span<const uint8_t> body) {
    if (body.size() < kMinPropertyReplyBody) fail(kNegMacRequest);
    for (size_t i = 0; i < connection.mac_words.size(); ++i) {
        GetU32(body, kMacWordsOffset + 4 * i, connection.mac_words[i]);
    }
}

size_t BuildSrvMsgB(DeviceConnection& connection, cryptlib::KeyPairTable& table, const ClientDescriptor& descriptor,
                    std::span<uint8_t> out) {
    // The context must have been attached to the connection before the handshake starts.
    cryptlib::CryptDataContext* context = connection.CryptContext();
    if (!context) fail(kNegCrypto);
    auto descriptor_bytes = linkwire::RecordBytes(descriptor);
    const size_t size = linkwire::BuildServerDescription(out, kCmdSrvMsgB, 1, descriptor_bytes);
    auto body = out.subspan(kSlotHeaderSize, kServerDescriptionSize);

    // The three views point into `out`, so the authenticator is written straight into the message.
    // The description must be built first, because the tag and reserved bytes are taken from it.
    auto field = body.subspan<kAuthenticatorOffset, cryptlib::kAuthenticatorSize>();
    auto tag = std::span<const uint8_t>(body).subspan<kServerTagOffset, cryptlib::kServerTagSize>();
    auto reserved = std::span<const uint8_t>(body).subspan<kServerReservedOffset, cryptlib::kServerReservedSize>();
    if (cryptlib::MakeServerAuthenticator(field, tag, reserved) != cryptlib::kCryptSuccess ||
        cryptlib::RecordServerAuthenticator(*context, field, tag, reserved) != cryptlib::kCryptSuccess) {
        fail(kNegCrypto);
    }
    // Protection comes after the authenticator, which is made over plain bytes. What lies before
    // the protected offset stays in the clear.
    ProtectHandshakeRecord(connection, table, body.subspan(linkwire::kServerDescriptionProtectedOffset), nullptr);

    auto check =
        std::span<const uint8_t, cryptlib::kAuthenticatorSize>(descriptor.check_value, cryptlib::kAuthenticatorSize);
    auto credentials =
        descriptor_bytes.subspan<offsetof(ClientDescriptor, user_name), cryptlib::kCredentialBytesSize>();
    auto depth = descriptor_bytes.subspan<offsetof(ClientDescriptor, depth), cryptlib::kDepthBytesSize>();
    // Uses the credentials that ParseCliMsgB has already unprotected. A mismatch throws before
    // SrvMsgB is sent, so such a device never receives it.
    if (cryptlib::RecordClientCheckValue(table, *context, check, credentials, depth, connection.process_id) !=
            cryptlib::kCryptSuccess ||
        cryptlib::VerifyClientCheckValue(check, credentials, depth) != cryptlib::kCryptSuccess) {
        fail(kNegCheckValue);
    }
    return size;
}

void NegotiateDevice(DeviceConnection& connection, cryptlib::KeyPairTable& table, ClientDescriptor& descriptor) {
    descriptor = ClientDescriptor{};
    // The read buffer holds the descriptor with its password: wiped on every way out.
    WipedBuffer<uint8_t> storage(kSlotHeaderSize + kHandshakeMaxBody);
    std::span<uint8_t> buffer(storage.Data(), storage.Count());
    std::array<uint8_t, kSlotHeaderSize + kServerDescriptionSize> out{};

    auto climsg_a = read_control(connection, buffer, nullptr, kNegCliMsgA);
    size_t length = climsg_a.size();
    // Besides the simple form, CliMsgA may carry a descriptor and then has one of the two CliMsgB
    // lengths.
    if (length != kCliMsgABodySimple && length != kCliMsgBBodyBase && length != kCliMsgBBodyFull) fail(kNegCliMsgA);
    CliMsgA request = ParseCliMsgA(climsg_a);
    // Stored before the answer is built, because the later steps read these settings from the
    // connection and no longer see the request.
    connection.encrypted = request.encrypted;
    connection.key_derivation = request.key_derivation;
    size_t size = BuildSrvMsgA(connection, table, request, out);
    send_or_fail(connection, std::span(out).first(size), "HandshakeError::NegSrvMsgAErr (1)", kNegSrvMsgA);

    auto climsg_b = read_control(connection, buffer, "HandshakeError::NegCliMsgBErr (2)", kNegCliMsgB);
    if (climsg_b.size() != kCliMsgBBodyFull && climsg_b.size() != kCliMsgBBodyBase) {
        HV_LOG(LOG_LEVEL_ERROR, "HandshakeError::NegCliMsgBErr (3.%d)", static_cast<int>(climsg_b.size()));
        fail(kNegCliMsgB);
    }
    ParseCliMsgB(connection, table, climsg_b, descriptor);
    // The descriptor has been copied out by now. The next message is read into the same buffer and
    // may be shorter, which would leave the rest of this body in memory while waiting for the
    // device.
    wipe_bytes(climsg_b.data(), climsg_b.size());

    size = linkwire::PrepareGetPropertyReq(out, linkwire::kPropertyMacAddress, kMacRequestValue);
    send_or_fail(connection, std::span(out).first(size), "PrepareGetPropertyReq()", kNegMacRequest);
    auto reply = read_control(connection, buffer, "Header error while getting Mac address", kNegMacRequest);
    ParsePropertyReply(connection, reply);

    size = BuildSrvMsgB(connection, table, descriptor, out);
    // A failed send has the same code as a bad check value; only the log tells them apart.
    send_or_fail(connection, std::span(out).first(size), "HandshakeError::NegSrvMsgBErr (4)", kNegCheckValue);
}

// Returns what start_session returns, 0 when there is none, and 1 when the handshake fails. The
// session start runs inside the try block, so a HandshakeError from it is reported to the device
// as well.
int Handshake(DeviceConnection& connection, cryptlib::KeyPairTable& table, const SessionStart& start_session) {
    ClientDescriptor descriptor{};
    int result = 1;
    try {
        NegotiateDevice(connection, table, descriptor);
        result = start_session ? start_session(connection, descriptor) : 0;
    } catch (const HandshakeError& error) {
        connection.SendText(format(kNegotiationErrorFormat, error.code).c_str());
        HV_LOG(LOG_LEVEL_ERROR, "TS ERROR: %d '%s'", error.code, error.text.c_str());
        result = 1;
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Handshake failed: %s", error.what());
        result = 1;
    }
    // A refused device leaves no private key behind (an accepted one's went
    // into the crypt context with its session key).
    table.Take(connection.process_id);
    // The descriptor is cleared once the session start has returned, so a callback must copy
    // whatever it wants to keep.
    wipe_bytes(&descriptor, sizeof descriptor);
    return result;
}
