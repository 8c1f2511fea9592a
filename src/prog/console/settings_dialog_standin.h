// What the P610 and Z610 settings dialogs share until their forms are
// built: the recorded calls of the pages that open them, and the real
// requests to the device, fed by the values the form would give.
#pragma once

#include "console/device_settings_sender.h"
#include "console/recording_settings_dialog.h"

class SettingsDialogStandin : public RecordingSettingsDialog, public DeviceSettingsRequests {
public:
    SettingsDialogStandin(QWidget* parent, const ISettingsBlockKind& kind)
        : RecordingSettingsDialog(parent), DeviceSettingsRequests(this, kind) {}

    // Recorded; a dialog not loaded for a profile page pushes the profile to
    // its device.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups) {
        RecordingSettingsDialog::ApplyProfile(profile, groups);
        if (!ProfilesPage()) DeviceSettingsRequests::ApplyProfile(profile, groups);
    }

protected:
    KeldDev* SettingsRecord() const override { return Device(); }
    void ShowServerRefreshWaiting() override { record.Call("ShowServerRefreshWaiting"); }
    void UpdateServerList() override { record.Call("UpdateServerList"); }
};
