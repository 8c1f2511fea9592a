// A simulated access device: what it reports, what it stores when asked to
// change, and how it misbehaves per request type. Plain data; the answers
// are made by SimResponder.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clientlib/keld_records.h"
#include "clientlib/keld_requests.h"

namespace devsim {

// The error word of a refused request (unknown type, wrong identity words,
// bad index or size).
constexpr std::uint32_t kSimErrorRefused = 1;

constexpr std::size_t kSimForm1DataSize = kKeldBlockForm1Size - kKeldHeaderSize;
constexpr std::size_t kSimForm2DataSize = kKeldBlockForm2Size - kKeldHeaderSize;
constexpr std::size_t kSimExtDataSize = kKeldExtBlockSize - kKeldHeaderSize;

// How the device departs from a plain answer to one request type.
struct SimFault {
    std::optional<std::uint32_t> error_word{};  // in place of 0 (typed replies)
    bool silent = false;
    std::optional<std::uint16_t> sequence{};  // answers as if to another request
    std::chrono::milliseconds delay{0};
    std::optional<std::size_t> truncate_to{};  // cut the answer to this many bytes
    std::size_t oversize_by = 0;               // zero bytes appended
    bool from_other_port = false;
    // The answer leaves from the address of this device (its index among
    // the simulated devices) instead.
    std::optional<std::size_t> from_device{};
};

struct SimProfile {
    KeldProfileFields fields;
    // 340, 407, 408, 440 or 504: from 344 the reply carries the mode
    // list, as far as it fits.
    std::size_t reply_size = kKeldProfileSize;
};

struct SimServerGroup {
    std::string name;
    std::vector<std::string> servers;
    // Its servers' answer starts with another name than the group's.
    bool mislabelled = false;
};

struct SimDevice {
    std::uint32_t address = 0;  // network byte order; the device's own IPv4 address
    std::array<std::uint8_t, 8> reply_prefix{};
    std::uint32_t model_code = kKeldModelP610;
    std::uint16_t minor_version = 0;
    std::uint16_t major_version = 0;
    std::uint32_t schema_id = 0;
    std::uint32_t build_number = 0;
    std::uint32_t static_address = 0;
    std::uint32_t gateway_address = 0;
    std::uint32_t address_mode = 1;
    // MAC bytes 0-5 and the two bytes after them: the identity words.
    std::array<std::uint8_t, 8> identity_bytes{};
    std::uint32_t bound_server = 0;
    std::string boot_server_text;
    std::uint32_t protection_off = 1;
    std::array<std::uint8_t, kKeldSetupPasswordSize> setup_password{};  // plain
    std::uint32_t password_option = 0;
    std::string serial_text;
    std::string state_text;
    std::uint32_t auto_profile_index = 0;
    std::uint32_t flags = 0;  // kKeldFlagEnciphered: blocks and password travel enciphered
    // Head numbers in the order the answers to type 1 go out: {0} for a
    // single-head device, {1, 2, 3} for a Z610.
    std::vector<std::uint32_t> heads{0};
    std::string firmware_text;  // the 8 bytes at 216
    std::string name;
    bool name_markers = true;

    std::array<SimProfile, 3> profiles{};
    std::vector<SimServerGroup> groups;
    std::vector<std::string> server_names;
    std::optional<std::vector<std::uint8_t>> block_form1;  // P610, data bytes only
    std::optional<std::vector<std::uint8_t>> block_form2;
    std::optional<std::vector<std::uint8_t>> ext_block;  // Z610

    std::map<std::uint16_t, SimFault> faults;  // by request type

    // What requests did to the device.
    unsigned resets = 0;
    unsigned server_refreshes = 0;
    std::vector<std::vector<std::uint8_t>> commands;  // payloads of types 7 and 8

    KeldIdentityWords identity() const;
};

// Devices as they leave the factory, at `address` (network byte order),
// with identity bytes derived from `number`.
SimDevice sim_p610(std::uint32_t address, unsigned number);
SimDevice sim_z610(std::uint32_t address, unsigned number);
SimDevice sim_older(std::uint32_t address, unsigned number, std::uint32_t model_code);

}  // namespace devsim
