// The settings dialog of one P610 device, or of one stored P610 profile.
// Device mode reads the device's state on loading and sends the changed
// block and server groups on Apply; profile mode edits the stored record
// and saves the profile file, and never talks to a device.
#pragma once

#include "clientlib/qt/connection_profile.h"
#include "console/device_settings_sender.h"
#include "console/device_version.h"
#include "console/p610_settings_block.h"
#include "console/p610_settings_form.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class KeldDev;
class ListViewProfiles;
class QRegExpValidator;
class QWidget;
class ServerGroupEditor;

// What the console's own password gate reads back: up to 16 characters,
// then '.' padding, then 16 zero bytes.
constexpr std::size_t kSetupPasswordFieldSize = 32;

class P610Settings : public QDialog, public DeviceSettingsRequests {
    Q_OBJECT

public:
    explicit P610Settings(QWidget* parent);
    ~P610Settings() override;
    P610Settings(const P610Settings&) = delete;
    P610Settings& operator=(const P610Settings&) = delete;

    // False for a null record, or (device mode, no profile page) when a
    // fetch failed after saying so; the caller then does not show the dialog.
    bool LoadSettings(KeldDev* record, ListViewProfiles* profiles_page);
    // Never shown: pushes the chosen parameter groups of a stored profile to
    // the device loaded before.
    void ApplyProfile(KeldDev* profile, const QList<int>& groups) {
        DeviceSettingsRequests::ApplyProfile(profile, groups);
    }

    // The newest firmware the console knows for the P610; by default the
    // main window's. Older firmware shows in red.
    void SetNewestFirmwareVersion(const DeviceVersion& newest) { newest_firmware_ = newest; }

    void MarkChanged();
    // The setup-password field the record caches, from the text to write.
    void PadSetupPassword();

    KeldDev* Device() const { return record_; }
    ListViewProfiles* ProfilesPage() const { return profiles_page_; }
    bool IsChanged() const { return changed_; }
    const std::array<std::uint8_t, kSetupPasswordFieldSize>& SetupPasswordField() const { return password_field_; }

    Ui_P610Settings ui;

public slots:
    void OnSomethingEdited(const QString&);
    void OnSomethingChanged(int);
    void AutoRadioChecked(bool on);
    void BrokerRadioChecked(bool on);
    void OnAutoLoginChanged(int state);
    void OnKioskModeChanged(int state);
    void OnRadioButtonDHCP(bool on);
    void OnRadioButtonStatic(bool on);
    void OnRadioButtonNoPassword(bool on);
    void OnRadioButtonRequirePassword(bool on);
    void OnUpdateMethodChanged(bool);
    void OnApply();
    void OnKioskBrowse();

protected:
    KeldDev* SettingsRecord() const override { return record_; }
    void WriteSettingsBlock(std::span<std::uint8_t> block) override;
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override;
    void ShowServerRefreshWaiting() override;
    void UpdateServerList() override;

private:
    void SetUpIcons();
    void SetUpLimits();
    void ConnectPages();
    void FillSleepItems();
    bool FetchDeviceState();
    void LoadInformation();
    QString FirmwareText() const;
    void LoadConnections(const LoadedSettings& loaded);
    void LoadLogin(const LoadedSettings& loaded);
    void LoadVideoModes();
    void LoadNetwork(const LoadedSettings& loaded);
    void LoadBroker(std::span<const std::uint8_t> block, std::uint32_t version);
    void LoadPassword(const LoadedSettings& loaded);
    void LoadUpdate(const LoadedSettings& loaded);
    void RemovePage(QWidget* page);

    // Apply, split by its steps; false stops Apply with the dialog open.
    bool CheckConnections();
    bool CheckAutoLogin();
    void TakeLoginIntoProfile();
    bool CheckSetupPassword();
    bool CheckFtp();
    bool ApplyToProfile(const QString& name);
    bool ParseAddresses();
    void UpdateRecordAfterSend(const QString& name);
    // Shows the page holding `field`, focuses it, then warns.
    void Refuse(QWidget* field, const QString& text, QWidget* owner = nullptr);

    SettingsForm FormOfWidgets() const;
    BrokerSettings BrokerOfWidgets() const;
    std::uint32_t BlockVersion() const;

    KeldDev* record_ = nullptr;
    bool changed_ = false;
    ListViewProfiles* profiles_page_ = nullptr;
    std::unique_ptr<ServerGroupEditor> editor_;
    std::optional<KeldProfile> edited_profile_;
    std::optional<KeldProfile> loaded_profile_;
    NetworkWords network_;
    QString loaded_password_;
    QString password_to_write_;
    std::array<std::uint8_t, kSetupPasswordFieldSize> password_field_{};
    std::uint32_t loaded_password_word_ = 0;
    std::uint32_t password_word_to_write_ = 0;
    bool loaded_password_required_ = false;
    bool password_required_to_write_ = false;
    QRegExpValidator* address_validator_ = nullptr;
    DeviceVersion newest_firmware_;
};
