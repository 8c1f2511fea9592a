/*
 * Maps the P610 settings block to form values by passing a one-station layout to the shared field
 * codec, and handles the broker fields at the block's end itself. The broker functions go by the
 * block's size, so a caller can use them on a version-1 block without asking first. Copying a
 * stored profile joins both parts: the chosen groups first, then the broker fields.
 */
#include "console/settings_blocks/p610_settings_block.h"

#include <algorithm>

namespace {

constexpr std::size_t kBroker = 2452;
// Two texts of 128 bytes and three words of 4 follow one another from 2452: 2452 + 256 + 12 =
// 2720, the version-2 size. copy_p610_profile relies on this and copies them as one run of 268
// bytes.
constexpr std::size_t kBrokerServer = 2580;
constexpr std::size_t kBrokerPort = 2708;
constexpr std::size_t kBrokerSecure = 2712;
constexpr std::size_t kUseBroker = 2716;

}  // namespace

const SettingsBlockLayout& p610_layout() {
    static const SettingsBlockLayout layout{kConnectionRecordSize, {276}, 0};
    return layout;
}

std::size_t p610_block_size(std::uint32_t version) { return version < 2 ? kP610BlockV1Size : kP610BlockV2Size; }

LoadedSettings read_p610_settings(std::span<const std::uint8_t> block) { return read_settings(block, p610_layout()); }

void write_p610_settings(std::span<std::uint8_t> block, const SettingsForm& form) {
    // With false, the stored refresh rate stays when the form has no current video row.
    write_settings(block, p610_layout(), form, false);
}

std::optional<BrokerSettings> read_p610_broker(std::span<const std::uint8_t> block) {
    if (block.size() < kP610BlockV2Size) return std::nullopt;
    return BrokerSettings{read_settings_text(block, kBroker), read_settings_text(block, kBrokerServer),
                          read_settings_word(block, kBrokerPort), read_settings_word(block, kBrokerSecure) != 0,
                          read_settings_word(block, kUseBroker) != 0};
}

void write_p610_broker(std::span<std::uint8_t> block, const BrokerSettings& broker) {
    if (block.size() < kP610BlockV2Size) return;
    write_settings_text(block, kBroker, broker.broker);
    write_settings_text(block, kBrokerServer, broker.server);
    write_settings_word(block, kBrokerPort, broker.port);
    write_settings_word(block, kBrokerSecure, broker.secure ? 1 : 0);
    write_settings_word(block, kUseBroker, broker.use_broker ? 1 : 0);
}

void copy_p610_profile(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t version,
                       const QList<int>& groups) {
    copy_field_groups(to, from, p610_layout(), groups);
    if (version >= 2 && to.size() >= kP610BlockV2Size && from.size() >= kP610BlockV2Size)
        std::copy(from.begin() + kBroker, from.begin() + kP610BlockV2Size, to.begin() + kBroker);
}
