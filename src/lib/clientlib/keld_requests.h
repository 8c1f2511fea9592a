// Builders of the device protocol's requests and of the boot-server query.
// Each zeroes the whole datagram and writes only what its request type
// carries; a request whose texts or data do not fit is not built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clientlib/keld_records.h"

using KeldDatagram = std::vector<std::uint8_t>;

// The u32s at 44 and 48 of the device's latest information reply.
struct KeldIdentityWords {
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
};

struct KeldSetInfoFields {
    std::uint32_t field_mask = 0;  // kKeldSet* bits
    std::uint32_t static_address = 0;
    std::uint32_t gateway_address = 0;
    std::uint32_t dynamic_address = 0;
    std::uint32_t protection_off = 0;
    std::array<std::uint8_t, kKeldSetupPasswordSize> setup_password{};
    std::string name{};  // at most 62 characters
    std::uint32_t auto_profile_index = 0;
};

struct KeldProfileFields {
    bool enabled = false;
    std::uint32_t server_address = 0;
    std::string connection_name{};  // at most 47
    std::string user_name{};        // at most 31
    bool auto_logon = false;
    std::string domain{};  // at most 30
    std::uint16_t video_mode_index = 0;
    std::uint16_t refresh_rate = 0;
    bool start_program = false;
    std::string program{};         // at most 63
    std::string working_folder{};  // at most 63
    // Present: the 408-byte form, with this packed code at 340.
    std::optional<std::uint32_t> mode_code{};
    // A device's mode list, as its replies of 408 bytes or more carry it.
    std::vector<KeldModeEntry> modes{};
};

// The 21-byte information probe (discovery, hello): the header cut after
// byte 20, which is zero.
KeldDatagram keld_build_probe(std::uint16_t sequence);
KeldDatagram keld_build_info_request(std::uint16_t sequence);
std::optional<KeldDatagram> keld_build_set_info(std::uint16_t sequence, KeldIdentityWords identity,
                                                const KeldSetInfoFields& fields);
KeldDatagram keld_build_get_profile(KeldIdentityWords identity, std::uint32_t profile_index);
std::optional<KeldDatagram> keld_build_set_profile(std::uint16_t sequence, KeldIdentityWords identity,
                                                   std::uint32_t profile_index, const KeldProfileFields& profile);
KeldDatagram keld_build_reset(KeldIdentityWords identity);
KeldDatagram keld_build_update_latest();
// Each field at most 63 bytes (Latin-1).
std::optional<KeldDatagram> keld_build_update_from_host(const std::string& host, const std::string& user,
                                                        const std::string& password, const std::string& file);
KeldDatagram keld_build_get_group_names();
KeldDatagram keld_build_get_group_servers(std::uint32_t group_index);
// None when the strings would make it longer than kKeldMaxSetGroupSize.
std::optional<KeldDatagram> keld_build_set_group(const std::string& group, const std::vector<std::string>& servers,
                                                 bool more_follow);
KeldDatagram keld_build_begin_groups(bool groups_follow);
KeldDatagram keld_build_get_server_names();
KeldDatagram keld_build_get_block(std::uint32_t form);
// `data` must be the block of `form` (2,068 bytes for form 1, 2,720 for form 2).
std::optional<KeldDatagram> keld_build_set_block(std::uint32_t form, std::span<const std::uint8_t> data);
KeldDatagram keld_build_refresh_servers();
KeldDatagram keld_build_get_ext_block();
// `data` must be 4,244 bytes.
std::optional<KeldDatagram> keld_build_set_ext_block(std::span<const std::uint8_t> data);

KeldDatagram keld_build_boot_query();
// The boot server's answer: the name's bytes widened to UTF-16LE, at most 31.
KeldDatagram keld_build_boot_answer(const std::string& name, std::uint32_t server_address);

// Total length of a block datagram of `form` (1 or 2), 0 for any other form.
std::size_t keld_block_size(std::uint32_t form);
