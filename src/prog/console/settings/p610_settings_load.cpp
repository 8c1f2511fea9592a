/*
 * Fills the P610 dialog from a device or from a stored profile. A device's state is fetched into
 * the record first, and both modes then read from the record, partly from its info reply and
 * partly from its settings block. Pages and buttons without meaning for the mode or block version
 * are taken away. The order of the load steps matters, since later ones build on lists and choices
 * set by earlier ones.
 */
#include "byteorder/little_endian.h"
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"
#include "console/core/password_wipe.h"
#include "console/settings/p610_settings.h"
#include "console/settings/server_group_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cstddef>

namespace {

// The device lists' three extra rows for a device that lists 24 modes.
constexpr int kModesBeforeFullHd = 24;

}  // namespace

// Returning false means the dialog isn't ready to be shown. A stored profile skips the fetch, as
// there is no device to ask.
bool P610Settings::LoadSettings(KeldDev* record, IProfileStore* profiles_page) {
    if (!record) return false;
    AdoptRecord(record, profiles_page);
    const bool device_mode = !profiles_page_;

    if (device_mode && !FetchDeviceState()) return false;

    LoadInformation();
    std::uint32_t version = 0;
    auto area = record_->GetP610Block(version);
    // A view into area, so area must stay alive and unwiped until LoadBroker has read it.
    const std::span<const std::uint8_t> block(area.data(), p610_block_size(version));
    LoadedSettings loaded = read_p610_settings(block);

    // Has to precede LoadConnections, because it fills the auto-connect list whose count and
    // entries are used there.
    editor_->Load(record_, device_mode);
    LoadConnections(loaded);
    LoadLogin(loaded);
    LoadVideoModes();

    if (!device_mode) {
        RemovePage(ui.tabNetwork);
        ui.labelDeviceName->setText(tr("Profile name:"));
        ui.groupBoxDeviceInformation->hide();
        ui.pushButtonRefreshServerList->hide();
    } else {
        LoadNetwork(loaded);
    }
    // Comes after LoadConnections, so that a chosen broker has the last word on which connection
    // widgets are enabled.
    LoadBroker(block, version);
    LoadSetupPassword(loaded);
    LoadUpdateChoice(loaded);
    // The raw block and the values decoded from it both hold passwords, so both are wiped once the
    // widgets are filled.
    std::fill(area.begin(), area.end(), 0);
    for (StationLogin& login : loaded.stations) WipeOwnedText(login.password);
    WipeOwnedText(loaded.setup_password);
    WipeOwnedText(loaded.ftp_password);

    // Filling the widgets fires the same change signals as a user's edit, so the dialog is marked
    // as loaded only after the last of them.
    MarkLoaded();
    return true;
}

// Stops at the first failure, so the user gets one message that names the part that couldn't be
// read.
bool P610Settings::FetchDeviceState() {
    if (!record_->FetchProfiles()) {
        ConsoleBox::Critical(nullptr, tr("Failed to get device settings (video mode list)."));
        return false;
    }
    if (!record_->FetchConfig()) {
        ConsoleBox::Critical(nullptr, tr("Failed to get device settings."));
        return false;
    }
    if (!record_->QueryServerGroups()) {
        ConsoleBox::Critical(nullptr, tr("Failed to get device settings (server list)."));
        return false;
    }
    return true;
}

QString P610Settings::FirmwareText() const {
    QString text;
    record_->ColumnText(kColumnVersion, text);
    const DeviceVersion version = VersionOfBuild(record_->GetBuildNumber());
    // The plain case is escaped too, because the label shows rich text either way: a version text
    // of <b>2 must appear as those characters and not turn bold.
    if (!IsOlderVersion(version, newest_firmware_)) return text.toHtmlEscaped();
    // Rich text on purpose: only the device's version text is outside input.
    return "<font color='red'>" + text.toHtmlEscaped() + " - " + tr("Please, update firmware!").toHtmlEscaped() +
           "</font>";
}

void P610Settings::LoadInformation() {
    ui.lineEditDeviceName->setText(record_->GetName());
    const auto info = record_->GetInfo();
    const auto word = [&](std::size_t at) { return byteorder::load_le32(info.data() + at); };
    // A label otherwise guesses the format from the text, and a string that looks like markup
    // would be rendered.
    for (QLabel* label : {ui.labelDeviceIDValue, ui.labelSerialNumberValue, ui.labelMACAddressValue,
                          ui.labelIpAddressValue, ui.labelSchemaIDValue})
        label->setTextFormat(Qt::PlainText);
    ui.labelDeviceIDValue->setText(QString::number(record_->GetModelCode()));
    ui.labelSerialNumberValue->setText(QString::number(record_->GetSerialNumber()));
    ui.labelMACAddressValue->setText(record_->GetMacText());
    ui.labelIpAddressValue->setText(record_->GetAddressText());
    ui.labelFirmwareVersionValue->setTextFormat(Qt::RichText);
    ui.labelFirmwareVersionValue->setText(FirmwareText());
    ui.labelSchemaIDValue->setText(QString::number(word(offsetof(KeldInfoReply, schema_id))));
}

void P610Settings::LoadConnections(const LoadedSettings& loaded) {
    LoadConnectionChoice(loaded.connection);
    // Without a server group there is nothing to connect to automatically, so the manual choice is
    // forced. AutoRadioChecked is called directly, because a button that was already unchecked
    // emits no signal.
    if (ui.comboBoxAutoconnectTo->count() == 0) {
        ui.radioButtonAutoconnectTo->setChecked(false);
        ui.radioButtonManualConnectionOptions->setChecked(true);
        ui.radioButtonAutoconnectTo->setEnabled(false);
        AutoRadioChecked(false);
    }
}

void P610Settings::LoadLogin(const LoadedSettings& loaded) {
    // Needs at least one station in the loaded settings; a P610 uses just the first, and
    // FormOfWidgets writes back one.
    const StationLogin& login = loaded.stations.at(0);
    ui.checkBoxEnableAutoLogin->setChecked(login.auto_login);
    // Called by hand because setChecked emits nothing when the state stays the same, and the edits
    // would then keep their initial enabled state.
    OnAutoLoginChanged(login.auto_login ? Qt::Checked : Qt::Unchecked);
    ui.lineEditDomain->setText(login.domain);
    ui.lineEditUser->setText(login.user);
    ui.lineEditPassword->setText(login.password);
    ui.lineEditProgram->setText(login.program);
    ui.lineEditFolder->setText(login.folder);
    ui.checkBoxKioskMode->setChecked(login.kiosk);
    OnKioskModeChanged(login.kiosk ? Qt::Checked : Qt::Unchecked);
    // Minutes that the list doesn't offer give index -1, which leaves the box without a selection.
    ui.comboBoxSleepIfIdle->setCurrentIndex(ui.comboBoxSleepIfIdle->findData(static_cast<int>(loaded.sleep_minutes)));
}

void P610Settings::LoadVideoModes() {
    KeldProfile* first = nullptr;
    if (!record_->GetProfile(0, first) || !first) return;
    // Two copies of the same profile: Apply changes the first and compares it with the second to
    // see whether the record needs a new one.
    edited_profile_ = *first;
    loaded_profile_ = *first;
    QStringList modes = video_mode_texts(*edited_profile_);
    // A list of exactly 24 modes grows to 26 rows; other lengths are shown as they are.
    if (modes.size() == kModesBeforeFullHd)
        modes << QStringLiteral("1920 x 1080 x 16 bit color") << QStringLiteral("1920 x 1080 x 24 bit color");
    ui.listWidgetResolution->addItems(modes);
    const int row = edited_profile_->GetVideoModeIndex();
    ui.listWidgetResolution->setCurrentRow(row);
    ui.comboBoxVerticalRefreshRate->addItems(edited_profile_->RateTexts(row));
    if (ui.comboBoxVerticalRefreshRate->count() > 0) ui.comboBoxVerticalRefreshRate->setCurrentIndex(0);
}

// Mode, address and gateway come from the info reply, while the netmask and DNS servers come from
// the settings block. A nonzero mode means DHCP, as in UpdateRecordAfterSend.
void P610Settings::LoadNetwork(const LoadedSettings& loaded) {
    const auto info = record_->GetInfo();
    const auto word = [&](std::size_t at) { return byteorder::load_le32(info.data() + at); };
    if (word(offsetof(KeldInfoReply, address_mode)) != 0)
        ui.radioButtonDHCP->setChecked(true);
    else
        ui.radioButtonStatic->setChecked(true);
    ui.lineEditIpAddress->setText(format_ipv4(word(offsetof(KeldInfoReply, static_address))));
    ui.lineEditGateway->setText(format_ipv4(word(offsetof(KeldInfoReply, gateway_address))));
    ui.lineEditNetmask->setText(format_ipv4(loaded.netmask));
    ui.lineEditDNS1->setText(format_ipv4(loaded.dns1));
    ui.lineEditDNS2->setText(format_ipv4(loaded.dns2));
}

void P610Settings::LoadBroker(std::span<const std::uint8_t> block, std::uint32_t version) {
    // Empty either for a block older than version 2 or when the reader finds no broker data; both
    // cases remove the broker choice from the dialog.
    const std::optional<BrokerSettings> broker = version >= 2 ? read_p610_broker(block) : std::nullopt;
    if (!broker) {
        ui.radioButtonConnectionBroker->hide();
        RemovePage(ui.tabBroker);
        return;
    }
    // An unknown broker name gives -1 and so clears the selection instead of picking a wrong
    // entry.
    ui.comboBoxBroker->setCurrentIndex(
        ui.comboBoxBroker->findText(broker->broker, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui.radioButtonConnectionBroker->show();
    ui.radioButtonConnectionBroker->setChecked(broker->use_broker);
    ui.lineEditBrokerServer->setText(broker->server);
    ui.lineEditBrokerPort->setText(QString::number(broker->port));
    ui.checkBoxBrokerSecure->setChecked(broker->secure);
    // Run directly as well, because toggled isn't emitted if the radio button already had this
    // state.
    BrokerRadioChecked(broker->use_broker);
}

// removeTab takes the page out of the tabs but doesn't delete it, so its widgets can still be read
// and written. Removing a page twice does nothing, as indexOf then gives -1.
void P610Settings::RemovePage(QWidget* page) {
    const int index = ui.tabWidget->indexOf(page);
    if (index >= 0) ui.tabWidget->removeTab(index);
}
