// The main window's device configuration actions; the work is done by
// DeviceConfigurationActions over this window's Profiles page.
#include "console/devices/device_configuration_actions.h"
#include "console/shell/hv_console.h"

void HvConsole::ResetDevices(QWidget* parent, const QList<KeldDev*>& devices) {
    DeviceConfigurationActions(this, profilesPage).ResetDevices(parent, devices);
}

void HvConsole::StoreConfigurationProfile(const QList<KeldDev*>& devices) {
    DeviceConfigurationActions(this, profilesPage).StoreConfigurationProfile(devices);
}

void HvConsole::ApplyConfigurationProfile(QWidget* parent, KeldDev* profile, const QList<KeldDev*>& devices) {
    DeviceConfigurationActions(this, profilesPage).ApplyConfigurationProfile(parent, profile, devices);
}
