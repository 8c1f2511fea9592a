// Checks and readers of the device protocol's answers and of the boot
// server's answer. Every length or offset a peer gives is checked against
// the bytes received before use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clientlib/keld_records.h"
#include "clientlib/keld_requests.h"

// The fields of an information reply, and its first 292 bytes as stored.
struct KeldInfoFields {
    std::array<std::uint8_t, kKeldInfoReplySize> stored{};
    std::uint16_t sequence = 0;
    std::uint32_t model_code = 0;
    std::uint32_t build_number = 0;
    std::uint32_t current_address = 0;  // network byte order
    KeldIdentityWords identity{};
    std::uint32_t flags = 0;
    std::uint32_t head_number = 0;
    std::string serial_text;
    std::string state_text;
    std::optional<std::string> name;  // only when both markers are present
    bool enciphered() const { return flags == kKeldFlagEnciphered; }
};

// Discovery's test: at least 292 bytes, the u16 5 at 8 and a nonzero
// address at 28.
bool keld_is_discovery_reply(std::span<const std::uint8_t> datagram);
// Any datagram of at least 292 bytes, read field by field.
std::optional<KeldInfoFields> keld_parse_info_reply(std::span<const std::uint8_t> datagram);

enum class KeldReplyStatus {
    kAccepted,
    kTooShort,       // less than a header
    kNoMagic,        // not this protocol
    kWrongSequence,  // answers another request
    kWrongLength,    // a block reply of other than its exact size
    kDeviceError,    // the device's error word is nonzero
};

struct KeldReplyCheck {
    KeldReplyStatus status = KeldReplyStatus::kTooShort;
    std::uint32_t error_word = 0;
    bool accepted() const { return status == KeldReplyStatus::kAccepted; }
};

// The device queries' test of a typed reply; `exact_size`, for block
// replies, is compared with the bytes received.
KeldReplyCheck keld_check_typed_reply(std::span<const std::uint8_t> datagram, std::uint16_t sequence,
                                      std::optional<std::size_t> exact_size = std::nullopt);

// The strings from 40 up to the smaller of the length at 20 and the bytes
// received; empty unless that bound is above 40 and its last byte is a NUL.
std::vector<std::string> keld_parse_string_list(std::span<const std::uint8_t> datagram);

// A profile reply (at least 340 bytes): the packed mode code when it has 344
// bytes or more, and the device's mode list when it has 408 or more.
std::optional<KeldProfileFields> keld_parse_profile_reply(std::span<const std::uint8_t> datagram);

struct KeldBootServer {
    std::string name;                  // the UTF-16 units narrowed; a unit above 0xFF reads as '?'
    std::uint32_t server_address = 0;  // as the answer carries it
};

// Exactly 1,036 bytes with zeros at 0, 4 and 8 and the magic at 12.
std::optional<KeldBootServer> keld_parse_boot_answer(std::span<const std::uint8_t> datagram);
// A query the boot server answers: more than 4 bytes with 3 at 8.
bool keld_is_boot_query(std::span<const std::uint8_t> datagram);
