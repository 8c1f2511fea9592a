// The messages the device writes on the control slot during and after the
// handshake: its two descriptor messages and its replies to the server's
// property requests.
#pragma once

#include "linkwire/byte_io.h"
#include "linkwire/client_descriptor.h"
#include "linkwire/slot_header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace linkwire {

constexpr uint32_t kCmdCliMsgA = 0x101;
constexpr uint32_t kCmdCliMsgB = 0x103;
constexpr uint32_t kCmdPropertyRequest = 0x10F;
constexpr uint32_t kCmdHandshakePropertyRequest = 0x113;
constexpr uint32_t kPropertyMessageTag = 3;  // the word behind the command of a plain property message

constexpr std::size_t kCliMsgASize = kSlotHeaderSize + 4 + sizeof(SimpleClientDescriptor);
static_assert(kCliMsgASize == 40);

// ---- Property messages -------------------------------------------------

struct PropertyRecord {
    uint32_t reserved0;
    uint32_t property_id;  // for 0x113: the sub-operation
    uint32_t result;
    uint32_t reserved1;
    uint32_t value;
    uint32_t data_size;
};
static_assert(sizeof(PropertyRecord) == 24);
static_assert(offsetof(PropertyRecord, property_id) == 4);
static_assert(offsetof(PropertyRecord, result) == 8);
static_assert(offsetof(PropertyRecord, value) == 16);
static_assert(offsetof(PropertyRecord, data_size) == 20);

constexpr uint32_t kPropertyMacAddress = 1;
constexpr uint32_t kPropertyMaxJpegWidth = 256;

constexpr uint32_t kPropertyResultSuccess = 0;
constexpr uint32_t kPropertyResultNoMac = 8;
constexpr uint32_t kPropertyResultUnknown = 1608;

constexpr uint32_t kMacDataTag = 256;
constexpr uint32_t kMaxJpegWidth = 2048;
constexpr std::size_t kMacDataSize = 12;
// Where the record sits in the body of a plain property message (request 0x113
// or any plain reply): behind the command word and the tag word.
constexpr std::size_t kPropertyRecordOffset = 8;
constexpr std::size_t kPlainPropertyHeaderSize = kPropertyRecordOffset + sizeof(PropertyRecord);
static_assert(kPlainPropertyHeaderSize == 32);

using MacAddress = std::array<uint8_t, 6>;

// MAC data: u32 256, the six address bytes, two zero bytes.
inline std::array<uint8_t, kMacDataSize> MacData(const MacAddress& mac) {
    std::array<uint8_t, kMacDataSize> data{};
    PutU32(data, 0, kMacDataTag);
    PutBytes(data, 4, mac);
    return data;
}

// A reply the device owes the server: its command, record and data, and
// whether it travels protected (the record and data as one index-0 packet)
// or plain.
struct PropertyReply {
    uint32_t command = 0;
    PropertyRecord record{};
    std::vector<uint8_t> data;
    bool is_protected = false;
};

// Decides the reply to a property request. The reply's record echoes the
// request's record except for the result and data size. mac is empty when the
// device could not read its MAC address; the protected MAC request then has
// no answer (empty result) and the caller gives up the control slot, while
// the handshake's request is answered with result 8.
inline std::optional<PropertyReply> AnswerPropertyRequest(uint32_t request_command, const PropertyRecord& request,
                                                          const std::optional<MacAddress>& mac) {
    PropertyReply reply;
    reply.command = request_command + 1;
    reply.record = request;
    reply.record.result = kPropertyResultUnknown;
    const uint32_t id = request.property_id;
    if (request_command == kCmdPropertyRequest && id == kPropertyMacAddress) {
        if (!mac) return std::nullopt;
        const auto data = MacData(*mac);
        reply.data.assign(data.begin(), data.end());
        reply.record.result = kPropertyResultSuccess;
        reply.is_protected = true;
    } else if (request_command == kCmdPropertyRequest && id == kPropertyMaxJpegWidth) {
        reply.data.resize(4);
        PutU32(reply.data, 0, kMaxJpegWidth);
        reply.record.result = kPropertyResultSuccess;
        reply.is_protected = true;
    } else if (request_command == kCmdHandshakePropertyRequest && id == kPropertyMacAddress) {
        if (mac) {
            const auto data = MacData(*mac);
            reply.data.assign(data.begin(), data.end());
            reply.record.result = kPropertyResultSuccess;
        } else {
            reply.record.result = kPropertyResultNoMac;
        }
    }
    reply.record.data_size = uint32_t(reply.data.size());
    return reply;
}

// Record followed by its data: what a protected reply protects, behind its
// command word.
inline std::vector<uint8_t> PropertyReplyPayload(const PropertyReply& reply) {
    std::vector<uint8_t> payload(sizeof(PropertyRecord) + reply.data.size());
    PutBytes(payload, 0, RecordBytes(reply.record));
    PutBytes(payload, sizeof(PropertyRecord), reply.data);
    return payload;
}

// Body of a plain reply: command, tag 3, record, data (32 + data size bytes).
inline std::vector<uint8_t> PlainPropertyReplyBody(const PropertyReply& reply) {
    std::vector<uint8_t> body(kPropertyRecordOffset);
    PutU32(body, 0, reply.command);
    PutU32(body, 4, kPropertyMessageTag);
    const auto payload = PropertyReplyPayload(reply);
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// Reads the record of a plain property message (a 0x113 request or a plain
// reply); false when the body is too short to hold it.
inline bool ReadPlainPropertyRecord(std::span<const uint8_t> body, PropertyRecord& record) {
    PropertyRecord read{};
    if (!GetBytes(body, kPropertyRecordOffset, RecordBytes(read))) return false;
    record = read;
    return true;
}

// ---- Framing -----------------------------------------------------------

// One control-slot message: the header, then the body.
inline std::vector<uint8_t> FrameControlMessage(std::span<const uint8_t> body) {
    std::vector<uint8_t> message(kSlotHeaderSize + body.size());
    const SlotHeader header = ControlSlotHeader(uint32_t(body.size()));
    PutBytes(message, 0, RecordBytes(header));
    PutBytes(message, kSlotHeaderSize, body);
    return message;
}

inline SimpleClientDescriptor MakeSimpleClientDescriptor() {
    SimpleClientDescriptor descriptor{};
    std::copy_n(kDescriptorMagic, sizeof(descriptor.magic), descriptor.magic);
    descriptor.flags = kSimpleDescriptorFlags;
    descriptor.version = kDescriptorVersion;
    return descriptor;
}

// CliMsgA: header {28, 2, 0xFAFA, 0}, command 0x101, the simple descriptor.
inline std::vector<uint8_t> BuildCliMsgA() {
    std::vector<uint8_t> body(4 + sizeof(SimpleClientDescriptor));
    PutU32(body, 0, kCmdCliMsgA);
    PutBytes(body, 4, RecordBytes(MakeSimpleClientDescriptor()));
    return FrameControlMessage(body);
}

// CliMsgB: header, command 0x103, the finished (already encrypted) descriptor
// in 1540 or 2644 bytes as its flags say.
inline std::vector<uint8_t> BuildCliMsgB(const ClientDescriptor& descriptor) {
    const std::size_t size = WireSize(descriptor);
    std::vector<uint8_t> body(4 + size);
    PutU32(body, 0, kCmdCliMsgB);
    PutBytes(body, 4, RecordBytes(descriptor).first(size));
    return FrameControlMessage(body);
}

}  // namespace linkwire
