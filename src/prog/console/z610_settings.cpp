#include "console/z610_settings.h"

#include "clientlib/qt/device_record.h"

Z610Settings::Z610Settings(QWidget* parent) : QDialog(parent) {}

Z610Settings::~Z610Settings() {
    if (device_) device_->Release();
}

bool Z610Settings::LoadSettings(KeldDev* device, ListViewProfiles* profiles_page) {
    record.Call(profiles_page ? "LoadSettings profile" : "LoadSettings device");
    if (!device) return false;
    device->AddRef();
    if (device_) device_->Release();
    device_ = device;
    profiles_page_ = profiles_page;
    return true;
}

void Z610Settings::ApplyProfile(KeldDev*, const QList<int>& groups) {
    QStringList numbers;
    for (int group : groups) numbers << QString::number(group);
    record.Call("ApplyProfile " + numbers.join(' '));
}

void Z610Settings::OnApply() { record.Call("OnApply"); }
