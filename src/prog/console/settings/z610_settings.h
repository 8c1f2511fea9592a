// The settings dialog of one Z610 device (all three stations at once) or
// of one stored Z610 profile. Device mode (no profile page): loading asks
// the device for its profiles, settings block and server groups, and Apply
// sends the changed block (type 18) and groups, then brings the console's
// records of the device's stations up to date. Profile mode: Apply writes
// into the stored record and saves the profile file; nothing is sent.
#pragma once

#include "console/settings/device_settings_dialog.h"
#include "console/settings/z610_settings_form.h"
#include "console/settings_blocks/settings_block_fields.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class KeldDev;
class IProfileStore;

class Z610Settings : public DeviceSettingsDialog {
    Q_OBJECT

public:
    explicit Z610Settings(QWidget* parent);
    ~Z610Settings() override;

    // False for a null record or, in device mode, when a fetch failed (its
    // message shown): the dialog is then not to be shown. Keeps a reference
    // on the record until the dialog goes.
    bool LoadSettings(KeldDev* record, IProfileStore* profiles_page);

    // The 16-byte field of the record's cached information: '.' filled,
    // then the password's Latin-1 characters up to the first NUL, blank or
    // '.', at most 16.
    static std::array<std::uint8_t, 16> PadSetupPassword(const QString& password);

    Ui_Z610Settings ui;

public slots:
    void OnAutoLoginChanged_1(int state);
    void OnAutoLoginChanged_2(int state);
    void OnAutoLoginChanged_3(int state);
    void OnKioskModeChanged_1(int state);
    void OnKioskModeChanged_2(int state);
    void OnKioskModeChanged_3(int state);
    void OnApply();
    void OnKioskBrowse_1();
    void OnKioskBrowse_2();
    void OnKioskBrowse_3();

protected:
    void WriteSettingsBlock(std::span<std::uint8_t> block) override;
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override;

private:
    // Construction.
    void ConnectPages();
    void ConnectStations();

    // Loading (z610_settings_load.cpp).
    bool FetchDeviceState();
    void LoadInformation();
    void LoadStations(const LoadedSettings& loaded);
    void LoadVideo();
    void LoadSleepPasswordAndUpdate(const LoadedSettings& loaded);
    void LoadNetwork(const LoadedSettings& loaded);
    void EnterProfileMode();

    // Per-station slots.
    void StationAutoLoginChanged(int station, int state);
    void StationKioskChanged(int station, int state);
    void StationKioskBrowse(int station);

    // Apply (z610_settings_apply.cpp).
    // Each check shows its message, the page and field concerned; false
    // when the input is refused.
    bool CheckConnectionChoice();
    bool CheckStationLogins();
    bool CheckSetupPassword();
    bool CheckFtpFields();
    bool ParseNetworkFields();
    void ShowField(QWidget* field);
    bool ApplyToProfile(const QString& name);
    void ApplyToDevice(const QString& name);
    SettingsForm FormOfWidgets() const;

    std::array<std::uint8_t, 16> password_field_{};
};
