/*
 * Holds one counted reference on the device loaded last, from LoadSettings() until the next load
 * or the destructor, and records the calls made to it.
 */
#include "console/recording_settings_dialog.h"

#include "clientlib/qt/device_record.h"

RecordingSettingsDialog::RecordingSettingsDialog(QWidget* parent) : QDialog(parent) {}

RecordingSettingsDialog::~RecordingSettingsDialog() {
    if (device_) device_->Release();
}

bool RecordingSettingsDialog::LoadSettings(KeldDev* device, ListViewProfiles* profiles_page) {
    record.Call(profiles_page ? "LoadSettings profile" : "LoadSettings device");
    // A null device leaves the earlier device and profile page in place, though the call is
    // already recorded.
    if (!device) return false;
    // The new reference is taken before the old one is dropped: if the same device is loaded again
    // and this dialog holds its last reference, releasing first could destroy it.
    device->AddRef();
    if (device_) device_->Release();
    device_ = device;
    profiles_page_ = profiles_page;
    return true;
}

void RecordingSettingsDialog::ApplyProfile(KeldDev*, const QList<int>& groups) {
    // Groups 1 and 3 are recorded as "ApplyProfile 1 3".
    QStringList numbers;
    for (int group : groups) numbers << QString::number(group);
    record.Call("ApplyProfile " + numbers.join(' '));
}

void RecordingSettingsDialog::OnApply() { record.Call("OnApply"); }
