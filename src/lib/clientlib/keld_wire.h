// The device discovery and configuration protocol (UDP port 1027), as far as
// the daemon speaks it to an older network device: the information request
// and the reply fields that carry the device's identity. Little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "clientlib/keld_records.h"

constexpr std::uint16_t kKeldDiscoveryPort = kKeldDevicePort;
constexpr std::uint32_t kKeldWireMagic = kKeldMagic;
constexpr std::uint16_t kKeldInfoRequestType = 1;
constexpr std::uint16_t kKeldInfoReplyType = kKeldInfoReplyMark;
// Present twice in a reply whose identity block is filled in.
constexpr std::uint32_t kKeldIdentityMarker = kKeldNameMarker;
// A reply is received into a zeroed buffer of this size.
constexpr std::size_t kKeldReplyBufferSize = 2048;
constexpr std::size_t kKeldFirmwareTextSize = 8;
constexpr std::size_t kKeldHostNameMax = 63;

#pragma pack(push, 1)
// The 21-byte probe form of the information request: KeldWireHeader cut
// after byte 20, which is zero.
struct IdentityRequestHeader {
    std::uint8_t reserved[12];
    std::uint32_t magic;
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint8_t pad;
};

#pragma pack(pop)

static_assert(sizeof(IdentityRequestHeader) == 21);
static_assert(offsetof(IdentityRequestHeader, magic) == 12);
static_assert(offsetof(IdentityRequestHeader, type) == 16);
static_assert(offsetof(IdentityRequestHeader, sequence) == 18);
static_assert(offsetof(IdentityRequestHeader, pad) == 20);

static_assert(sizeof(KeldInfoReply) <= kKeldReplyBufferSize);
static_assert(sizeof(IdentityRequestHeader) == kKeldProbeSize);

using KeldInfoRequest = std::array<std::uint8_t, sizeof(IdentityRequestHeader)>;

KeldInfoRequest keld_encode_info_request(std::uint16_t sequence);

struct KeldDeviceIdentity {
    std::string firmware_text;  // up to 8 bytes, ends at the first zero
    std::string host_name;      // up to 63 bytes, ends at a zero or 0xFF, trailing blanks dropped
};

struct KeldInfoAnswer {
    // Only when both markers are present.
    std::optional<KeldDeviceIdentity> identity;
};

// None when the datagram is no information reply to the request with
// `sequence`. Bytes the datagram does not have read as zero.
std::optional<KeldInfoAnswer> keld_decode_info_reply(std::span<const std::uint8_t> datagram, std::uint16_t sequence);
