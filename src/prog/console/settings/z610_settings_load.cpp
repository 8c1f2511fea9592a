// Loading the Z610 settings dialog: the device's state in device mode, then
// every page from the record and its Z610 block.
#include "clientlib/keld_cursor.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"
#include "console/core/device_version.h"
#include "console/core/main_console.h"
#include "console/settings/server_group_editor.h"
#include "console/settings/z610_settings.h"
#include "console/settings_blocks/settings_block_fields.h"
#include "console/settings_blocks/z610_settings_block.h"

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
// LoadNetwork takes the address, the gateway and the address mode from this reply, while the
// netmask and DNS servers come from the settings block.
constexpr std::size_t kInfoStaticAddressAt = 32;
constexpr std::size_t kInfoGatewayAt = 36;
constexpr std::size_t kInfoAddressModeAt = 40;
// EnterProfileMode removes the tab at this position, so the number must follow the page order of
// the form: a page inserted before it would make the wrong one disappear.
constexpr int kNetworkPageIndex = 4;

QString Tr(const char* text) { return QCoreApplication::translate("Z610Settings", text); }

std::uint32_t InfoWord(const KeldDev& record, std::size_t at) {
    const auto info = record.GetInfo();
    return KeldReader(info).seek(at).u32();
}

// Without a main console the result is a value-initialised version, so LoadInformation still has
// something to compare with.
DeviceVersion NewestZ610Version() {
    const IMainConsole* console = MainConsole();
    return console ? console->NewestZ610FirmwareVersion() : DeviceVersion{};
}

}  // namespace

// Null in profiles_page_ means device mode, where the device is queried first and the network page
// is filled. A null record or a failed query returns false before a loader here has changed a
// widget, but after a failed query the record has already been adopted. AdoptRecord must come
// first, since the fetches and loaders work on record_ and not on the argument.
bool Z610Settings::LoadSettings(KeldDev* record, IProfileStore* profiles_page) {
    if (!record) return false;
    AdoptRecord(record, profiles_page);
    if (!profiles_page_ && !FetchDeviceState()) return false;

    // Taken only after FetchDeviceState, which may have renewed the record. The block is decoded
    // once, and the loaders below share the result.
    const auto block = record_->GetZ610Block();
    const LoadedSettings loaded = read_z610_settings(block);
    LoadInformation();
    editor_->Load(record_, !profiles_page_);
    LoadConnectionChoice(loaded.connection);
    LoadStations(loaded);
    LoadVideo();
    LoadSleepPasswordAndUpdate(loaded);
    if (profiles_page_)
        EnterProfileMode();
    else
        LoadNetwork(loaded);

    // Reached only when the pages are filled; the early returns above skip it.
    MarkLoaded();
    return true;
}

// Runs the three requests in table order and stops at the first that fails, with that step's own
// message. A failure in the second step, for example, means that the server groups are not
// queried.
bool Z610Settings::FetchDeviceState() {
    const struct {
        bool (KeldDev::*fetch)();
        const char* failure;
    } steps[] = {
        {&KeldDev::FetchProfiles, "Failed to get device settings (video mode list)."},
        {&KeldDev::FetchExtendedConfig, "Failed to get device settings."},
        {&KeldDev::QueryServerGroups, "Failed to get device settings (server list)."},
    };
    KeldDev& record = *record_;
    for (const auto& step : steps) {
        // The parentheses around record.*step.fetch are needed because a call binds more tightly
        // than the member-pointer operator.
        if ((record.*step.fetch)()) continue;
        ConsoleBox::Critical(nullptr, Tr(step.failure));
        return false;
    }
    return true;
}

// Shows the build number as three parts, so version 2, 1, 5 reads "2.1.5", and turns it red with a
// request to update when the console knows a newer firmware.
void Z610Settings::LoadInformation() {
    const DeviceVersion version = VersionOfBuild(record_->GetBuildNumber());
    const QString firmware = QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
    // Only the digits above come from the device: the label may be rich.
    if (IsOlderVersion(version, NewestZ610Version())) {
        ui.labelFirmwareVersionValue->setTextFormat(Qt::RichText);
        ui.labelFirmwareVersionValue->setText("<font color='red'>" + firmware + " - " + Tr("Please, update firmware!") +
                                              "</font>");
    } else {
        // The format is set in both branches because the label keeps it between loads: a rich
        // label from an earlier load would otherwise stay rich.
        ui.labelFirmwareVersionValue->setTextFormat(Qt::PlainText);
        ui.labelFirmwareVersionValue->setText(firmware);
    }
    ui.lineEditDeviceName->setText(record_->GetName());
    // What the device reports is shown as it is, never as markup.
    const std::pair<QLabel*, QString> values[] = {
        {ui.labelDeviceIDValue, QStringLiteral("Z610")},
        {ui.labelSerialNumberValue, QString::number(record_->GetSerialNumber())},
        {ui.labelMACAddressValue, record_->GetMacText()},
        {ui.labelIpAddressValue, record_->GetAddressText()},
        {ui.labelSchemaIDValue, QString::number(InfoWord(*record_, kInfoSchemaAt))},
    };
    for (const auto& [label, text] : values) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

void Z610Settings::LoadStations(const LoadedSettings& loaded) {
    const auto stations = Z610StationsOf(ui);
    // Stops at the shorter of the form's three columns and the stations read from the block, so
    // neither is indexed past its end. A column without a loaded station keeps what it shows.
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

// Fills the resolution list from the record's first profile and takes two copies of it, which
// start out equal. Choosing a mode in edited_profile_ can thus be told from the state in
// loaded_profile_.
void Z610Settings::LoadVideo() {
    ui.comboBoxResolution->clear();
    KeldProfile* first = nullptr;
    // A failed call and a null profile are treated alike: the list stays empty, and both copies
    // are dropped so that no profile from an earlier load remains.
    if (!record_->GetProfile(0, first) || !first) {
        edited_profile_.reset();
        loaded_profile_.reset();
        return;
    }
    edited_profile_ = *first;
    loaded_profile_ = *first;
    ui.comboBoxResolution->addItems(video_mode_texts(*edited_profile_));
    // The items must be there first: an index set on an empty box selects nothing, and adding the
    // items afterwards would select the first.
    ui.comboBoxResolution->setCurrentIndex(edited_profile_->GetVideoModeIndex());
}

void Z610Settings::LoadSleepPasswordAndUpdate(const LoadedSettings& loaded) {
    // The stored minutes are looked up in the item data, not used as a position. A value that no
    // item has gives -1, which leaves the box without a current item.
    ui.comboBoxSleepIfIdle->setCurrentIndex(ui.comboBoxSleepIfIdle->findData(static_cast<int>(loaded.sleep_minutes)));

    LoadSetupPassword(loaded);
    LoadUpdateChoice(loaded);
}

void Z610Settings::LoadNetwork(const LoadedSettings& loaded) {
    // Any nonzero mode word counts as DHCP. The address fields below are filled in either mode.
    const bool dhcp = InfoWord(*record_, kInfoAddressModeAt) != 0;
    if (dhcp)
        ui.radioButtonDHCP->setChecked(true);
    else
        ui.radioButtonStatic->setChecked(true);
    ui.lineEditIpAddress->setText(format_ipv4(InfoWord(*record_, kInfoStaticAddressAt)));
    ui.lineEditGateway->setText(format_ipv4(InfoWord(*record_, kInfoGatewayAt)));
    ui.lineEditNetmask->setText(format_ipv4(loaded.netmask));
    ui.lineEditDNS1->setText(format_ipv4(loaded.dns1));
    ui.lineEditDNS2->setText(format_ipv4(loaded.dns2));
}

// Must not run twice on the same form: removeTab moves the later pages down by one, so the page at
// index 5 is then at 4 and a second call would remove it. The removed page is not deleted, so
// pointers to its widgets stay valid.
void Z610Settings::EnterProfileMode() {
    ui.tabWidget->removeTab(kNetworkPageIndex);
    ui.labelDeviceName->setText(Tr("Profile name:"));
    ui.groupBoxDeviceInformation->hide();
    ui.pushButtonRefreshServerList->hide();
}
