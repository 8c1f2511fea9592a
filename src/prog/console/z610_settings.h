// The settings dialog of one Z610 device (all three stations at once) or
// of one stored Z610 profile. Device mode (no profile page): loading asks
// the device for its profiles, settings block and server groups, and Apply
// sends the changed block (type 18) and groups, then brings the console's
// records of the device's stations up to date. Profile mode: Apply writes
// into the stored record and saves the profile file; nothing is sent.
#pragma once

#include "clientlib/qt/connection_profile.h"
#include "console/device_settings_sender.h"
#include "console/settings_block_fields.h"
#include "console/z610_settings_form.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class KeldDev;
class ListViewProfiles;
class ServerGroupEditor;

class Z610Settings : public QDialog, public DeviceSettingsRequests {
    Q_OBJECT

public:
    explicit Z610Settings(QWidget* parent);
    ~Z610Settings() override;

    // False for a null record or, in device mode, when a fetch failed (its
    // message shown): the dialog is then not to be shown. Keeps a reference
    // on the record until the dialog goes.
    bool LoadSettings(KeldDev* record, ListViewProfiles* profiles_page);
    // Pushes parameter groups (1-7) of a stored Z610 profile to the loaded
    // device; the dialog is never shown on this road.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups);

    KeldDev* Device() const { return device_; }
    ListViewProfiles* ProfilesPage() const { return profiles_page_; }
    bool IsChanged() const { return changed_; }

    // The 16-byte field of the record's cached information: '.' filled,
    // then the password's Latin-1 characters up to the first NUL, blank or
    // '.', at most 16.
    static std::array<std::uint8_t, 16> PadSetupPassword(const QString& password);

    Ui_Z610Settings ui;

public slots:
    void OnSomethingEdited(const QString&);
    void OnSomethingChanged(int);
    void AutoRadioChecked(bool on);
    void OnAutoLoginChanged_1(int state);
    void OnAutoLoginChanged_2(int state);
    void OnAutoLoginChanged_3(int state);
    void OnKioskModeChanged_1(int state);
    void OnKioskModeChanged_2(int state);
    void OnKioskModeChanged_3(int state);
    void OnRadioButtonDHCP(bool on);
    void OnRadioButtonStatic(bool on);
    void OnRadioButtonNoPassword(bool on);
    void OnRadioButtonRequirePassword(bool on);
    void OnUpdateMethodChanged(bool);
    void OnApply();
    void OnKioskBrowse_1();
    void OnKioskBrowse_2();
    void OnKioskBrowse_3();

protected:
    KeldDev* SettingsRecord() const override { return device_; }
    void WriteSettingsBlock(std::span<std::uint8_t> block) override;
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override;
    void ShowServerRefreshWaiting() override;
    void UpdateServerList() override;

private:
    // Construction.
    void SetUpIcons();
    void ConnectPages();
    void ConnectStations();
    void FillSleepChoices();
    void SetAddressValidators();

    // Loading (z610_settings_load.cpp).
    bool FetchDeviceState();
    void LoadInformation();
    void LoadConnections(const LoadedSettings& loaded);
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
    void MarkChanged();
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

    KeldDev* device_ = nullptr;
    bool changed_ = false;
    ListViewProfiles* profiles_page_ = nullptr;
    std::unique_ptr<ServerGroupEditor> groups_;
    std::optional<KeldProfile> edited_profile_;
    std::optional<KeldProfile> loaded_profile_;
    NetworkWords network_;
    QString loaded_password_;
    QString password_to_write_;
    std::array<std::uint8_t, 16> password_field_{};
    std::uint32_t loaded_password_word_ = 0;
    std::uint32_t password_word_ = 0;
    bool loaded_password_required_ = false;
    bool password_required_ = false;
};
