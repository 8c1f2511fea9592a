// Loading the Z610 settings dialog: the device's state in device mode, then
// every page from the record and its Z610 block.
#include "clientlib/keld_cursor.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/console_prompt.h"
#include "console/device_version.h"
#include "console/hv_console.h"
#include "console/server_group_editor.h"
#include "console/settings_block_fields.h"
#include "console/z610_settings.h"
#include "console/z610_settings_block.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Offsets in the device's information reply.
constexpr std::size_t kInfoSchemaAt = 20;
// These offsets and the next one name adjacent words of the reply: the address, the gateway and
// the address mode, where any value but 0 means DHCP. LoadNetwork reads all three.
constexpr std::size_t kInfoStaticAddressAt = 32;
constexpr std::size_t kInfoGatewayAt = 36;
constexpr std::size_t kInfoAddressModeAt = 40;
// Must match the place of tabNetwork in the list that Ui_Z610Settings::setupUi adds: information
// 0, connections 1, groups 2, login 3, network 4.
constexpr int kNetworkPageIndex = 4;

QString Tr(const char* text) { return QCoreApplication::translate("Z610Settings", text); }

// Takes the reply from the record on every call and reads one word at the given offset, so no
// position carries over between calls.
std::uint32_t InfoWord(const KeldDev& record, std::size_t at) {
    const auto info = record.GetInfo();
    return KeldReader(info).seek(at).u32();
}

// Without a main console the result is a default DeviceVersion, which LoadInformation then
// compares with like any other.
DeviceVersion NewestZ610Version() {
    const HvConsole* console = MainConsole();
    return console ? console->NewestZ610FirmwareVersion() : DeviceVersion{};
}

}  // namespace

// A null profiles_page means device mode: the state is fetched from the device and the network
// page is filled. Otherwise a stored profile is edited and nothing is fetched. A null record
// returns false before anything changes; a failed fetch returns false with device_ already set to
// the new record but the pages not yet filled.
bool Z610Settings::LoadSettings(KeldDev* record, ListViewProfiles* profiles_page) {
    if (!record) return false;
    // The new reference is taken before the old one is dropped. When the same record is loaded
    // again, the other order could release its last reference and leave device_ pointing at a
    // deleted object.
    record->AddRef();
    if (device_) device_->Release();
    device_ = record;
    profiles_page_ = profiles_page;
    if (!profiles_page_ && !FetchDeviceState()) return false;

    // Read after the fetch, so that in device mode the pages show the state just fetched.
    const auto block = device_->GetZ610Block();
    const LoadedSettings loaded = read_z610_settings(block);
    LoadInformation();
    groups_->Load(device_, !profiles_page_);
    LoadConnections(loaded);
    LoadStations(loaded);
    LoadVideo();
    LoadSleepPasswordAndUpdate(loaded);
    if (profiles_page_)
        EnterProfileMode();
    else
        LoadNetwork(loaded);

    // Comes last because filling the widgets above sends the same change signals as a user's
    // edits. Reset earlier, the form could start out as changed with Apply enabled.
    changed_ = false;
    ui.pushButtonApply->setEnabled(false);
    return true;
}

// Runs the fetches in table order and stops at the first that fails, showing that step's message,
// so the user sees one box at most. It works on device_, which must be set already.
bool Z610Settings::FetchDeviceState() {
    const struct {
        bool (KeldDev::*fetch)();
        const char* failure;
    } steps[] = {
        {&KeldDev::FetchProfiles, "Failed to get device settings (video mode list)."},
        {&KeldDev::FetchExtendedConfig, "Failed to get device settings."},
        {&KeldDev::QueryServerGroups, "Failed to get device settings (server list)."},
    };
    for (const auto& step : steps) {
        if ((device_->*step.fetch)()) continue;
        ConsoleBox::Critical(nullptr, Tr(step.failure));
        return false;
    }
    return true;
}

void Z610Settings::LoadInformation() {
    const DeviceVersion version = VersionOfBuild(device_->GetBuildNumber());
    // Major 2, minor 4 and patch 7 give "2.4.7".
    const QString firmware = QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
    // Only the digits above come from the device: the label may be rich.
    if (IsOlderVersion(version, NewestZ610Version())) {
        ui.labelFirmwareVersionValue->setTextFormat(Qt::RichText);
        ui.labelFirmwareVersionValue->setText("<font color='red'>" + firmware + " - " +
                                              Tr("Please, update firmware!") + "</font>");
    } else {
        // The format is set in both branches because the form can be loaded more than once: a
        // label left rich by an outdated device would otherwise stay so.
        ui.labelFirmwareVersionValue->setTextFormat(Qt::PlainText);
        ui.labelFirmwareVersionValue->setText(firmware);
    }
    ui.lineEditDeviceName->setText(device_->GetName());
    // What the device reports is shown as it is, never as markup.
    const std::pair<QLabel*, QString> values[] = {
        {ui.labelDeviceIDValue, QStringLiteral("Z610")},
        {ui.labelSerialNumberValue, QString::number(device_->GetSerialNumber())},
        {ui.labelMACAddressValue, device_->GetMacText()},
        {ui.labelIpAddressValue, device_->GetAddressText()},
        {ui.labelSchemaIDValue, QString::number(InfoWord(*device_, kInfoSchemaAt))},
    };
    for (const auto& [label, text] : values) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

// An autoconnect target that is not in the combo box gives -1 and leaves the selection as it was,
// instead of clearing it.
void Z610Settings::LoadConnections(const LoadedSettings& loaded) {
    const ConnectionChoice& c = loaded.connection;
    const int target = ui.comboBoxAutoconnectTo->findText(c.autoconnect_target, Qt::MatchExactly);
    if (target >= 0) ui.comboBoxAutoconnectTo->setCurrentIndex(target);
    if (c.autoconnect)
        ui.radioButtonAutoconnectTo->setChecked(true);
    else
        ui.radioButtonManualConnectionOptions->setChecked(true);
    // Called directly because setChecked sends no toggled signal when the button already has that
    // state, and the dependent widgets would then not follow the loaded value.
    AutoRadioChecked(c.autoconnect);
    ui.checkBoxAutoDiscoveredConnections->setChecked(c.auto_discovered);
    ui.checkBoxManualIPorHostname->setChecked(c.manual_address);
    ui.checkBoxGroupList->setChecked(c.group_list);
}

// Stops at the shorter of the form's three columns and the loaded stations. With two stations
// loaded, indexes 0 and 1 are filled and the third column keeps its contents.
void Z610Settings::LoadStations(const LoadedSettings& loaded) {
    const auto stations = ui.Stations();
    for (int i = 0; i < kZ610FormStations && i < static_cast<int>(loaded.stations.size()); ++i) {
        const StationLogin& login = loaded.stations[static_cast<std::size_t>(i)];
        const Z610StationWidgets& s = stations[i];
        s.domain->setText(login.domain);
        s.user->setText(login.user);
        s.password->setText(login.password);
        s.program->setText(login.program);
        s.folder->setText(login.folder);
        s.autoLogin->setChecked(login.auto_login);
        s.kiosk->setChecked(login.kiosk);
        // The rules also for a box that did not change its state.
        StationAutoLoginChanged(i, login.auto_login ? Qt::Checked : Qt::Unchecked);
        StationKioskChanged(i, login.kiosk ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows the video modes of the record's first profile only. If there is none, both copies are
// emptied and the combo box stays empty.
void Z610Settings::LoadVideo() {
    ui.comboBoxResolution->clear();
    KeldProfile* first = nullptr;
    if (!device_->GetProfile(0, first) || !first) {
        edited_profile_.reset();
        loaded_profile_.reset();
        return;
    }
    // Two separate copies: one to be edited, the other keeping the state as loaded. Neither edit
    // reaches the record from here.
    edited_profile_ = *first;
    loaded_profile_ = *first;
    ui.comboBoxResolution->addItems(video_mode_texts(*edited_profile_));
    // The index can be set only once the items are in; on an empty combo box it would have no
    // effect.
    ui.comboBoxResolution->setCurrentIndex(edited_profile_->GetVideoModeIndex());
}

void Z610Settings::LoadSleepPasswordAndUpdate(const LoadedSettings& loaded) {
    // The minutes are looked up in the items' data, not their text. A value that no item has gives
    // -1, which leaves the combo box with nothing selected.
    ui.comboBoxSleepIfIdle->setCurrentIndex(
        ui.comboBoxSleepIfIdle->findData(static_cast<int>(loaded.sleep_minutes)));

    // Each line sets the working value and the loaded one to the same start, so a later difference
    // between them means an edit.
    loaded_password_required_ = password_required_ = loaded.password_required;
    loaded_password_word_ = password_word_ = loaded.password_word;
    loaded_password_ = password_to_write_ = loaded.setup_password;
    if (loaded.password_required)
        ui.radioButtonRequirePassword->setChecked(true);
    else
        ui.radioButtonNoPassword->setChecked(true);
    ui.groupBoxPassword->setEnabled(loaded.password_required);
    // Both fields get the loaded password, so an untouched form has a matching confirmation.
    ui.lineEditNewPassword->setText(loaded.setup_password);
    ui.lineEditConfirmPassword->setText(loaded.setup_password);

    ui.checkBoxAutoUpdate->setChecked(loaded.auto_update);
    if (loaded.update_method == kUpdateMethodSubNet) ui.radioButtonUpdateMethodSubNet->setChecked(true);
    if (loaded.update_method == kUpdateMethodFtpDir) ui.radioButtonUpdateMethodFtpDir->setChecked(true);
    // Asks the radio button rather than the loaded method, so it must follow the two lines above.
    // A method that is neither of the two leaves the buttons as they were, and the field still
    // agrees with them.
    ui.lineEditFtpUrl->setEnabled(ui.radioButtonUpdateMethodFtpDir->isChecked());
    ui.lineEditFtpUrl->setText(loaded.ftp_url);
    ui.lineEditFtpUser->setText(loaded.ftp_user);
    ui.lineEditFtpPassword->setText(loaded.ftp_password);
    ui.lineEditConfirmFtpPassword->setText(loaded.ftp_password);
}

// Draws on two sources: the address mode, address and gateway come from the information reply, the
// netmask and DNS servers from the settings block. The static fields are filled under DHCP too.
void Z610Settings::LoadNetwork(const LoadedSettings& loaded) {
    const bool dhcp = InfoWord(*device_, kInfoAddressModeAt) != 0;
    if (dhcp)
        ui.radioButtonDHCP->setChecked(true);
    else
        ui.radioButtonStatic->setChecked(true);
    ui.lineEditIpAddress->setText(format_ipv4(InfoWord(*device_, kInfoStaticAddressAt)));
    ui.lineEditGateway->setText(format_ipv4(InfoWord(*device_, kInfoGatewayAt)));
    ui.lineEditNetmask->setText(format_ipv4(loaded.netmask));
    ui.lineEditDNS1->setText(format_ipv4(loaded.dns1));
    ui.lineEditDNS2->setText(format_ipv4(loaded.dns2));
}

void Z610Settings::EnterProfileMode() {
    // removeTab takes the page out of the tabs without deleting it, so the ui pointers to its
    // fields stay valid. The password and update pages move down to indexes 4 and 5.
    ui.tabWidget->removeTab(kNetworkPageIndex);
    ui.labelDeviceName->setText(Tr("Profile name:"));
    ui.groupBoxDeviceInformation->hide();
    ui.pushButtonRefreshServerList->hide();
}
