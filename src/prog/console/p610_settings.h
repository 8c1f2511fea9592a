// The settings dialog of one P610 device or stored P610 profile, as far
// as the pages that open it use it. Until the dialog is built, one that
// records what it is asked; its requests to the device are the real ones.
#pragma once

#include "console/device_settings_sender.h"
#include "console/p610_settings_block.h"
#include "console/recording_settings_dialog.h"

class P610Settings : public RecordingSettingsDialog, public DeviceSettingsRequests {
    Q_OBJECT

public:
    explicit P610Settings(QWidget* parent) : RecordingSettingsDialog(parent), DeviceSettingsRequests(this) {
        form.stations.resize(1);
    }

    // Recorded; a dialog loaded for a device pushes the profile to it.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups);

    // What the form gives on Apply, until the form is built.
    SettingsForm form;
    NetworkWords network;
    BrokerSettings broker;

protected:
    KeldDev* SettingsRecord() const override { return Device(); }
    RecordSettingsBlock ReadRecordBlock(const KeldDev& record) const override;
    void StoreRecordBlock(KeldDev& record, std::span<const std::uint8_t> block) const override;
    SettingsRequestShape RequestShape(std::uint32_t version) const override;
    void WriteSettingsBlock(std::span<std::uint8_t> block) override;
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override;
    void CopyProfileGroups(std::span<std::uint8_t> to, std::span<const std::uint8_t> from, std::uint32_t version,
                           const QList<int>& groups) const override;
    void ShowServerRefreshWaiting() override { record.Call("ShowServerRefreshWaiting"); }
    void UpdateServerList() override { record.Call("UpdateServerList"); }
};
