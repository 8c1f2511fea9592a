// The server's side of the device handshake: CliMsgA, the server's key
// (SrvMsgA), the protected client descriptor (CliMsgB), the MAC property
// request and the server description (SrvMsgB). The records of both sides
// are linkwire's; the crypto operations are cryptlib's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cryptlib/key_exchange.h"
#include "link/framing/device_connection.h"
#include "linkwire/client_descriptor.h"
#include "linkwire/handshake_messages.h"
#include "linkwire/server_messages.h"

// The exception of the handshake; the text is empty except where a step
// names one.
struct HandshakeError {
    int code;
    std::string text;
};

constexpr int kNegCliMsgA = 0;       // no CliMsgA, or a malformed one
constexpr int kNegSrvMsgA = 1;       // SrvMsgA not sent whole
constexpr int kNegCliMsgB = 2;       // no CliMsgB, or a malformed one
constexpr int kNegCheckValue = 3;    // the device's check value fails, or SrvMsgB not sent whole
constexpr int kNegCrypto = 4;        // key pair, key size, session key or a record failed
constexpr int kNegPlainCliMsgB = 6;  // a CliMsgB in a plain handshake
constexpr int kNegMacRequest = 8;    // the MAC property exchange failed

constexpr const char* kNegotiationErrorFormat = "TS ERROR: NEGOTIATION ERROR (%d)";

// Body lengths a CliMsgA may have: the simple descriptor, or a full one.
constexpr uint32_t kCliMsgABodySimple = 4 + sizeof(linkwire::SimpleClientDescriptor);
constexpr uint32_t kCliMsgBBodyBase = 4 + linkwire::kClientDescriptorBaseSize;
constexpr uint32_t kCliMsgBBodyFull = 4 + linkwire::kClientDescriptorSize;
static_assert(kCliMsgABodySimple == 28 && kCliMsgBBodyBase == 1544 && kCliMsgBBodyFull == 2648);
// Largest body a handshake read takes.
constexpr uint32_t kHandshakeMaxBody = 4048;

// The descriptor flags as CliMsgA carries them (u16 at body offset 12).
constexpr size_t kCliMsgAFlagsOffset = 4 + offsetof(linkwire::SimpleClientDescriptor, flags);
constexpr uint16_t kHandshakeModeMask = 7;
constexpr uint16_t kKeyDerivationFlag = 0x8;

// The size of the server's key pair.
constexpr uint32_t kServerKeyBits = 1024;

// Descriptor fields the server reads besides linkwire's record.
constexpr size_t kDescriptorFlagsOffset = offsetof(linkwire::ClientDescriptor, flags);

// What CliMsgA asked for.
struct CliMsgA {
    bool encrypted = false;
    bool key_derivation = false;
    std::span<const uint8_t> descriptor;  // the body after the command word
};

// Each step throws HandshakeError with the code of the Part's table.
CliMsgA ParseCliMsgA(std::span<const uint8_t> body);
// Fills `out` (header and body); the bytes to send: 172, or 504 for the plain form.
size_t BuildSrvMsgA(DeviceConnection& connection, cryptlib::KeyPairTable& table, const CliMsgA& request,
                    std::span<uint8_t> out);
// Checks, unprotects and unscrambles the descriptor of CliMsgB's body into
// `descriptor` (bytes beyond what was sent stay zero).
void ParseCliMsgB(DeviceConnection& connection, cryptlib::KeyPairTable& table, std::span<uint8_t> body,
                  linkwire::ClientDescriptor& descriptor);
void UnprotectDescriptor(DeviceConnection& connection, cryptlib::KeyPairTable& table,
                         linkwire::ClientDescriptor& descriptor);
// Record protection under the connection's key id: unprotect-and-check
// with a check field, protect without one.
void ProtectHandshakeRecord(DeviceConnection& connection, cryptlib::KeyPairTable& table, std::span<uint8_t> data,
                            uint8_t* check_field);
void ParsePropertyReply(DeviceConnection& connection, std::span<const uint8_t> body);
// SrvMsgB into `out`; 504. Throws code 3 when the device's check value fails.
size_t BuildSrvMsgB(DeviceConnection& connection, cryptlib::KeyPairTable& table,
                    const linkwire::ClientDescriptor& descriptor, std::span<uint8_t> out);

// Steps 1 to 10: the exchange up to SrvMsgB sent; throws HandshakeError.
void NegotiateDevice(DeviceConnection& connection, cryptlib::KeyPairTable& table,
                     linkwire::ClientDescriptor& descriptor);

// What runs once the device is accepted: the session start, which may change
// the descriptor (its depth, its wiped credentials). Its result is the
// handshake's.
using SessionStart = std::function<int(DeviceConnection&, linkwire::ClientDescriptor&)>;

// The whole handshake: on success the session start's result; on any
// HandshakeError the device gets "TS ERROR: NEGOTIATION ERROR (%d)" and the
// result is 1.
int Handshake(DeviceConnection& connection, cryptlib::KeyPairTable& table, const SessionStart& start_session);
