// The messages the server writes on the control slot during the handshake:
// its key (SrvMsgA), the MAC property request and its server description
// (SrvMsgB, and the plain SrvMsgA laid out like it). Shared by the server
// that writes them and the device that reads them. The builders lay out the
// plain bytes; the server adds its key material, authenticator and
// protection itself.
#pragma once

#include "linkwire/byte_io.h"
#include "linkwire/client_descriptor.h"
#include "linkwire/handshake_messages.h"
#include "linkwire/slot_header.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace linkwire {

constexpr uint32_t kCmdSrvMsgA = 0x102;
constexpr uint32_t kCmdSrvMsgB = 0x104;

// ---- SrvMsgA, encrypted form: the server's public key ------------------

constexpr uint32_t kSrvMsgABodySize = 160;
constexpr std::size_t kSrvMsgAKeyWordsOffset = 28;  // u8: key size in 32-bit words
constexpr std::size_t kSrvMsgAExponentOffset = 29;  // u8: public exponent
constexpr std::size_t kSrvMsgAModulusOffset = 32;
constexpr std::size_t kSrvMsgAMaxModulus = kSrvMsgABodySize - kSrvMsgAModulusOffset;
static_assert(kSrvMsgAMaxModulus == 128);

// ---- Server description: the body of SrvMsgB and of the plain SrvMsgA ---

constexpr uint32_t kServerDescriptionSize = 492;  // with its command word
constexpr std::size_t kServerTagOffset = 4;
constexpr std::array<uint8_t, 8> kServerTag = {'L', 'N', 'X', 'S', 'R', 'V', ' ', 0};
constexpr std::size_t kEncryptionFlagOffset = 12;
constexpr std::size_t kServerVersionOffset = 14;
constexpr uint16_t kServerVersionA = 0x0302;
constexpr uint16_t kServerVersionB = 0x0208;
constexpr std::size_t kServerReservedOffset = 18;
constexpr std::size_t kChannelEchoOffset = 28;
constexpr std::size_t kChannelEchoSize = 322;
constexpr std::size_t kAuthenticatorOffset = 350;
// Where the echoed channel list (its count and twenty entries) starts in
// the client descriptor.
constexpr std::size_t kDescriptorChannelEchoOffset = offsetof(ClientDescriptor, channel_count);
static_assert(kAuthenticatorOffset == kChannelEchoOffset + kChannelEchoSize);
static_assert(kChannelEchoSize == 2 + sizeof(ClientDescriptor::channels));
// Everything behind the command word travels as one protected record.
constexpr std::size_t kServerDescriptionProtectedOffset = 4;

// ---- The handshake's MAC property request ------------------------------

constexpr uint32_t kPropertyRequestMessageSize = kSlotHeaderSize + kPlainPropertyHeaderSize;
static_assert(kPropertyRequestMessageSize == 44);
constexpr uint32_t kMacRequestValue = 12;
// The reply's data (the MAC data) follows its record; the server keeps its
// first three words.
constexpr std::size_t kMacWordsOffset = kPlainPropertyHeaderSize;
constexpr std::size_t kMinPropertyReplyBody = kMacWordsOffset + kMacDataSize;
static_assert(kMinPropertyReplyBody == 44);

// ---- Builders ----------------------------------------------------------

// SrvMsgA with the server's public key into `out`: header and 160-byte
// body. The bytes to send (172).
inline std::size_t BuildSrvMsgAKey(std::span<uint8_t> out, uint32_t public_exponent, std::span<const uint8_t> modulus) {
    auto message = out.first(kSlotHeaderSize + kSrvMsgABodySize);
    std::fill(message.begin(), message.end(), 0);
    PutBytes(message, 0, RecordBytes(ControlSlotHeader(kSrvMsgABodySize)));
    auto body = message.subspan(kSlotHeaderSize);
    PutU32(body, 0, kCmdSrvMsgA);
    PutBytes(body, kSrvMsgAModulusOffset, modulus);
    body[kSrvMsgAKeyWordsOffset] = static_cast<uint8_t>(modulus.size() / 4);
    body[kSrvMsgAExponentOffset] = static_cast<uint8_t>(public_exponent);
    return message.size();
}

// A server description into `out` (header and 492-byte body): command, tag
// block and the echo of `descriptor`'s channel list; the authenticator and
// reserved bytes stay zero. A descriptor shorter than the channel list
// leaves the rest of the echo zero. The bytes to send (504).
inline std::size_t BuildServerDescription(std::span<uint8_t> out, uint32_t command, uint16_t encrypted,
                                          std::span<const uint8_t> descriptor) {
    auto message = out.first(kSlotHeaderSize + kServerDescriptionSize);
    std::fill(message.begin(), message.end(), 0);
    PutBytes(message, 0, RecordBytes(ControlSlotHeader(kServerDescriptionSize)));
    auto body = message.subspan(kSlotHeaderSize);
    PutU32(body, 0, command);
    PutBytes(body, kServerTagOffset, kServerTag);
    PutU16(body, kEncryptionFlagOffset, encrypted);
    PutU16(body, kServerVersionOffset, kServerVersionA);
    PutU16(body, kServerVersionOffset + 2, kServerVersionB);
    if (descriptor.size() > kDescriptorChannelEchoOffset) {
        auto echo = descriptor.subspan(kDescriptorChannelEchoOffset);
        PutBytes(body, kChannelEchoOffset, echo.first(std::min(echo.size(), kChannelEchoSize)));
    }
    return message.size();
}

// The handshake's property request (0x113) into `out`; 44.
inline std::size_t PrepareGetPropertyReq(std::span<uint8_t> out, uint32_t property_id, uint32_t value) {
    auto message = out.first(kPropertyRequestMessageSize);
    std::fill(message.begin(), message.end(), 0);
    PutBytes(message, 0, RecordBytes(ControlSlotHeader(kPlainPropertyHeaderSize)));
    auto body = message.subspan(kSlotHeaderSize);
    PutU32(body, 0, kCmdHandshakePropertyRequest);
    PutU32(body, 4, kPropertyMessageTag);
    PropertyRecord record{};
    record.property_id = property_id;
    record.value = value;
    PutBytes(body, kPropertyRecordOffset, RecordBytes(record));
    return message.size();
}

}  // namespace linkwire
