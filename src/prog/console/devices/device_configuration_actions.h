// The main window's operations on a list of access devices: reset them,
// store a device's settings as a configuration profile, and push parts of
// a stored profile to devices.
#pragma once

#include <QList>

class KeldDev;
class ListViewProfiles;
class QWidget;

class DeviceConfigurationActions {
public:
    // `main_window` parents the warnings (null: the console's main window);
    // `profiles` is the Profiles page.
    DeviceConfigurationActions(QWidget* main_window, ListViewProfiles* profiles)
        : main_window_(main_window), profiles_(profiles) {}

    // One modal Sender run per live device, which resets it after the job.
    void ResetDevices(QWidget* parent, const QList<KeldDev*>& devices);
    // Reads the live devices' settings, then stores each as a profile of its
    // name, asking before each and before replacing a profile.
    void StoreConfigurationProfile(const QList<KeldDev*>& devices);
    // Pushes the parameter groups chosen in ProfileParameterSelector to each
    // device the profile fits.
    void ApplyConfigurationProfile(QWidget* parent, KeldDev* profile, const QList<KeldDev*>& devices);

private:
    bool ReadSettings(KeldDev& device);
    void StoreProfiles(const QList<KeldDev*>& devices);
    void PushProfile(QWidget* parent, KeldDev* profile, KeldDev* device, const QList<int>& groups);

    QWidget* main_window_;
    ListViewProfiles* profiles_;
};
