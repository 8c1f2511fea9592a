#include "console/settings/settings_block_kinds.h"

#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "console/settings/device_settings_requests.h"
#include "console/settings_blocks/p610_settings_block.h"
#include "console/settings_blocks/z610_settings_block.h"

#include <algorithm>

namespace {

// The record's area in a wiped buffer; the area itself is wiped.
template <std::size_t N>
RecordSettingsBlock wiped_copy(std::array<std::uint8_t, N>& area, std::uint32_t version) {
    RecordSettingsBlock copy{SenderBytes(area.data(), N), version};
    wipe_bytes(area.data(), area.size());
    return copy;
}

template <std::size_t N>
void overwrite_front(std::array<std::uint8_t, N>& area, std::span<const std::uint8_t> block) {
    std::copy_n(block.begin(), std::min(block.size(), area.size()), area.begin());
}

class P610BlockKind final : public ISettingsBlockKind {
public:
    RecordSettingsBlock ReadRecordBlock(const KeldDev& record) const override {
        std::uint32_t version = 0;
        auto area = record.GetP610Block(version);
        return wiped_copy(area, version);
    }
    void StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const override {
        std::uint32_t version = 0;
        auto area = record.GetP610Block(version);
        overwrite_front(area, block);
        record.SetP610Block(area, version);
        wipe_bytes(area.data(), area.size());
    }
    SettingsRequestShape RequestShape(std::uint32_t version) const override {
        return {kKeldTypeSetBlock, kSetSettingsSequence, version, p610_block_size(version), kP610RequestBufferSize};
    }
    void CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t version,
                           const QList<int>& groups) const override {
        copy_p610_profile(to, from, version, groups);
    }
};

class Z610BlockKind final : public ISettingsBlockKind {
public:
    RecordSettingsBlock ReadRecordBlock(const KeldDev& record) const override {
        auto area = record.GetZ610Block();
        return wiped_copy(area, 1);
    }
    void StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const override {
        auto area = record.GetZ610Block();
        overwrite_front(area, block);
        record.SetZ610Block(area);
        wipe_bytes(area.data(), area.size());
    }
    SettingsRequestShape RequestShape(std::uint32_t) const override {
        return {kKeldTypeSetExtBlock, kSetExtSettingsSequence, 1, kZ610SettingsBlockSize, kZ610RequestSize};
    }
    void CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t,
                           const QList<int>& groups) const override {
        copy_field_groups(to, from, z610_layout(), groups);
    }
};

}  // namespace

const ISettingsBlockKind& p610_block_kind() {
    static const P610BlockKind kind;
    return kind;
}

const ISettingsBlockKind& z610_block_kind() {
    static const Z610BlockKind kind;
    return kind;
}
