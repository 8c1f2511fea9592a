// The settings dialog of one P610 device, or of one stored P610 profile.
// Device mode reads the device's state on loading and sends the changed
// block and server groups on Apply; profile mode edits the stored record
// and saves the profile file, and never talks to a device.
#pragma once

#include "console/core/device_version.h"
#include "console/settings/device_settings_dialog.h"
#include "console/settings/p610_settings_form.h"
#include "console/settings_blocks/p610_settings_block.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

class KeldDev;
class IProfileStore;
class QWidget;

// What the console's own password gate reads back: up to 16 characters,
// then '.' padding, then 16 zero bytes.
constexpr std::size_t kSetupPasswordFieldSize = 32;

class P610Settings : public DeviceSettingsDialog {
    Q_OBJECT

public:
    explicit P610Settings(QWidget* parent);
    ~P610Settings() override;

    // False for a null record, or (device mode, no profile page) when a
    // fetch failed after saying so; the caller then does not show the dialog.
    bool LoadSettings(KeldDev* record, IProfileStore* profiles_page);
    // The newest firmware the console knows for the P610; by default the
    // main window's. Older firmware shows in red.
    void SetNewestFirmwareVersion(const DeviceVersion& newest) { newest_firmware_ = newest; }

    // The setup-password field the record caches, from the text to write.
    void PadSetupPassword();

    const std::array<std::uint8_t, kSetupPasswordFieldSize>& SetupPasswordField() const { return password_field_; }

    Ui_P610Settings ui;

public slots:
    void BrokerRadioChecked(bool on);
    void OnAutoLoginChanged(int state);
    void OnKioskModeChanged(int state);
    void OnApply();
    void OnKioskBrowse();

protected:
    void WriteSettingsBlock(std::span<std::uint8_t> block) override;
    void WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) override;

private:
    void SetUpLimits();
    void ConnectPages();
    bool FetchDeviceState();
    void LoadInformation();
    QString FirmwareText() const;
    void LoadConnections(const LoadedSettings& loaded);
    void LoadLogin(const LoadedSettings& loaded);
    void LoadVideoModes();
    void LoadNetwork(const LoadedSettings& loaded);
    void LoadBroker(std::span<const std::uint8_t> block, std::uint32_t version);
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

    std::array<std::uint8_t, kSetupPasswordFieldSize> password_field_{};
    DeviceVersion newest_firmware_;
};
