// The P610 settings block: 2068 bytes in version 1, 2720 in version 2,
// which adds the connection-broker fields. The console only ever edits a
// copy of the record's block: bytes it does not know travel unchanged.
#pragma once

#include "console/settings_blocks/settings_block_fields.h"

constexpr std::size_t kP610BlockV1Size = 2068;
constexpr std::size_t kP610BlockV2Size = 2720;

struct BrokerSettings {
    QString broker;
    QString server;  // untrimmed
    std::uint32_t port = 0;
    bool secure = false;
    bool use_broker = false;
};

const SettingsBlockLayout& p610_layout();
// 2068 below version 2, else 2720.
std::size_t p610_block_size(std::uint32_t version);

LoadedSettings read_p610_settings(std::span<const std::uint8_t> block);
// `form` has one station. The broker and network words are not written.
void write_p610_settings(std::span<std::uint8_t> block, const SettingsForm& form);

// Version-2 fields: a shorter block reads as none and is never written.
std::optional<BrokerSettings> read_p610_broker(std::span<const std::uint8_t> block);
void write_p610_broker(std::span<std::uint8_t> block, const BrokerSettings& broker);

// The chosen parameter groups of a stored profile's block into `to`, and
// the broker fields whenever both blocks are of version 2: `version` is the
// smaller of the two blocks' versions, and `to` is that version's size.
void copy_p610_profile(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t version,
                       const QList<int>& groups);
