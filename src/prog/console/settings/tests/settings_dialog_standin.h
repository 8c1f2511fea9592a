// The device settings requests driven without a form: the values a form
// would give are set by the test, and the calls a settings dialog gets
// from the pages that open it are recorded.
#pragma once

#include "clientlib/qt/device_record.h"
#include "console/settings/device_settings_sender.h"
#include "standin_record.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class ListViewProfiles;

class SettingsDialogStandin : public QDialog, public DeviceSettingsRequests {
public:
    SettingsDialogStandin(QWidget* parent, const ISettingsBlockKind& kind)
        : QDialog(parent), DeviceSettingsRequests(this, kind) {}
    ~SettingsDialogStandin() override {
        if (device_) device_->Release();
    }

    // False at once for a null record. Keeps a reference on the record.
    bool LoadSettings(KeldDev* device, ListViewProfiles* profiles_page) {
        record.Call(profiles_page ? "LoadSettings profile" : "LoadSettings device");
        if (!device) return false;
        device->AddRef();
        if (device_) device_->Release();
        device_ = device;
        profiles_page_ = profiles_page;
        return true;
    }
    // Recorded; a dialog not loaded for a profile page pushes the profile to
    // its device.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups) {
        QStringList numbers;
        for (int group : groups) numbers << QString::number(group);
        record.Call("ApplyProfile " + numbers.join(' '));
        if (!profiles_page_) DeviceSettingsRequests::ApplyProfile(profile, groups);
    }

    KeldDev* Device() const { return device_; }
    StandinRecord record;

protected:
    KeldDev* SettingsRecord() const override { return device_; }
    void ShowServerRefreshWaiting() override { record.Call("ShowServerRefreshWaiting"); }
    void UpdateServerList() override { record.Call("UpdateServerList"); }

private:
    KeldDev* device_ = nullptr;
    ListViewProfiles* profiles_page_ = nullptr;
};
