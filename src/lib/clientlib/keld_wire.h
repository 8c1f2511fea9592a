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

constexpr std::uint16_t kKeldDiscoveryPort = 1027;
constexpr std::uint32_t kKeldWireMagic = 0xAA550005;
constexpr std::uint16_t kKeldInfoRequestType = 1;
constexpr std::uint16_t kKeldInfoReplyType = 5;
// Present twice in a reply whose identity block is filled in.
constexpr std::uint32_t kKeldIdentityMarker = 0x45787449;
// A reply is received into a zeroed buffer of this size.
constexpr std::size_t kKeldReplyBufferSize = 2048;
constexpr std::size_t kKeldFirmwareTextSize = 8;
constexpr std::size_t kKeldHostNameMax = 63;

#pragma pack(push, 1)
// The daemon's 21-byte identity (information) request. Named for what it is:
// the protocol's general 40-byte header is another layout.
struct IdentityRequestHeader {
    std::uint8_t reserved[12];
    std::uint32_t magic;
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint8_t pad;
};

// The leading part of an information reply that holds every field read.
struct KeldInfoReply {
    std::uint8_t unused0[8];
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint8_t unused1[168];
    std::uint32_t marker1;
    std::uint8_t unused2[32];
    char firmware_text[kKeldFirmwareTextSize];
    std::uint8_t unused3;
    char host_name[kKeldHostNameMax];
    std::uint32_t marker2;
};
#pragma pack(pop)

static_assert(sizeof(IdentityRequestHeader) == 21);
static_assert(offsetof(IdentityRequestHeader, magic) == 12);
static_assert(offsetof(IdentityRequestHeader, type) == 16);
static_assert(offsetof(IdentityRequestHeader, sequence) == 18);
static_assert(offsetof(IdentityRequestHeader, pad) == 20);

static_assert(offsetof(KeldInfoReply, type) == 8);
static_assert(offsetof(KeldInfoReply, sequence) == 10);
static_assert(offsetof(KeldInfoReply, marker1) == 180);
static_assert(offsetof(KeldInfoReply, firmware_text) == 216);
static_assert(offsetof(KeldInfoReply, host_name) == 225);
static_assert(offsetof(KeldInfoReply, marker2) == 288);
static_assert(sizeof(KeldInfoReply) <= kKeldReplyBufferSize);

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
