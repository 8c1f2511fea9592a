// The block kinds of the two settings dialogs: which block of the record
// they send, in which request, and what the form writes into it.
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/device_settings_requests.h"
#include "console/p610_settings.h"
#include "console/z610_settings.h"

#include <algorithm>

namespace {

template <std::size_t N>
RecordSettingsBlock wiped_copy(std::array<std::uint8_t, N>& area, std::uint32_t version) {
    RecordSettingsBlock copy{SenderBytes(area.data(), N), version};
    wipe_bytes(area.data(), area.size());
    return copy;
}

}  // namespace

void P610Settings::ApplyProfile(KeldDev* profile, const QList<int>& groups) {
    RecordingSettingsDialog::ApplyProfile(profile, groups);
    if (Device() && !ProfilesPage()) DeviceSettingsRequests::ApplyProfile(profile, groups);
}

RecordSettingsBlock P610Settings::ReadRecordBlock(const KeldDev& record) const {
    std::uint32_t version = 0;
    auto area = record.GetP610Block(version);
    return wiped_copy(area, version);
}

void P610Settings::StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const {
    std::uint32_t version = 0;
    auto area = record.GetP610Block(version);
    std::copy_n(block.begin(), std::min(block.size(), area.size()), area.begin());
    record.SetP610Block(area, version);
    wipe_bytes(area.data(), area.size());
}

SettingsRequestShape P610Settings::RequestShape(std::uint32_t version) const {
    return {kKeldTypeSetBlock, kSetSettingsSequence, version, p610_block_size(version), kP610RequestBufferSize};
}

void P610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) { write_p610_settings(block, form); }

void P610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) {
    write_network_words(block, p610_layout(), network);
    if (version >= 2) write_p610_broker(block, broker);
}

void P610Settings::CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from,
                                     std::uint32_t version, const QList<int>& groups) const {
    copy_p610_profile(to, from, version, groups);
}

void Z610Settings::ApplyProfile(KeldDev* profile, const QList<int>& groups) {
    RecordingSettingsDialog::ApplyProfile(profile, groups);
    if (Device() && !ProfilesPage()) DeviceSettingsRequests::ApplyProfile(profile, groups);
}

RecordSettingsBlock Z610Settings::ReadRecordBlock(const KeldDev& record) const {
    auto area = record.GetZ610Block();
    return wiped_copy(area, 1);
}

void Z610Settings::StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const {
    auto area = record.GetZ610Block();
    std::copy_n(block.begin(), std::min(block.size(), area.size()), area.begin());
    record.SetZ610Block(area);
    wipe_bytes(area.data(), area.size());
}

SettingsRequestShape Z610Settings::RequestShape(std::uint32_t) const {
    return {kKeldTypeSetExtBlock, kSetExtSettingsSequence, 1, kZ610SettingsBlockSize, kZ610RequestSize};
}

void Z610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) { write_z610_settings(block, form); }

void Z610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t) {
    write_network_words(block, z610_layout(), network);
}

void Z610Settings::CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t,
                                     const QList<int>& groups) const {
    copy_field_groups(to, from, z610_layout(), groups);
}
