// Apply of the Z610 settings dialog: the checks in the order of the pages,
// then the profile's record, or the device and the console's records of
// all its stations.
#include "clientlib/keld_cursor.h"
#include "clientlib/qt/device_directory.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_list.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/core/password_wipe.h"
#include "console/core/profile_store.h"
#include "console/settings/server_group_editor.h"
#include "console/settings/settings_apply_checks.h"
#include "console/settings/z610_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr std::size_t kInfoStaticAddressAt = 32;
constexpr std::size_t kInfoGatewayAt = 36;
constexpr std::size_t kInfoAddressModeAt = 40;
constexpr std::size_t kInfoStationAt = 196;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

QString Tr(const char* text) { return QCoreApplication::translate("Z610Settings", text); }

// Reads one 32-bit word at a byte offset into the record's information. The result of GetInfo is
// held in a local so that it outlives the reader working on it.
std::uint32_t InfoWord(const KeldDev& record, std::size_t at) {
    const auto info = record.GetInfo();
    return KeldReader(info).seek(at).u32();
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// What a successful send changed, for every record of the device.
struct RecordUpdates {
    std::optional<QString> name;
    std::optional<NetworkWords> network;
    std::optional<std::array<std::uint8_t, 16>> password_field;
    bool password_required = false;
    std::uint32_t password_word = 0;
};

// An empty optional leaves that part of the record alone. The password flag and word count only
// when password_field is set, and the three go to the record in one call.
void ApplyUpdates(KeldDev& record, const RecordUpdates& updates) {
    if (updates.name) record.SetName(*updates.name);
    if (updates.network) {
        const std::uint8_t mode = updates.network->dhcp ? 1 : 0;
        record.SetNetworkSettings(&mode, &updates.network->address, &updates.network->gateway);
    }
    if (updates.password_field) {
        const std::uint32_t protect = updates.password_required ? 1 : 0;
        record.SetPasswordSettings(&protect, updates.password_field->data(), &updates.password_word);
    }
}

// The records of the device's other stations, found in a referenced
// snapshot of the discovery's list (two identity words equal, station 1 to
// 3, the last found winning), take the same updates.
void UpdateOtherStations(KeldDev& record, const RecordUpdates& updates) {
    IDeviceDirectory* directory = record.GetDirectory();
    if (!directory) return;
    QList<KeldDev*> snapshot;
    directory->GetDevices(snapshot);
    const KeldIdentityWords identity = record.GetIdentity();
    // Indexed by station number, so slot 0 stays null and is skipped below.
    std::array<KeldDev*, 4> stations{};
    for (KeldDev* other : snapshot) {
        const KeldIdentityWords words = other->GetIdentity();
        // The record itself is passed over because ApplyToDevice has updated it already.
        if (other == &record || words.word1 != identity.word1 || words.word2 != identity.word2) continue;
        const std::uint32_t station = InfoWord(*other, kInfoStationAt);
        if (station >= 1 && station <= 3) stations[station] = other;
    }
    for (KeldDev* station : stations)
        if (station) ApplyUpdates(*station, updates);
    // The pointers in stations are borrowed from the snapshot, so its references may be released
    // only after the updates.
    release_dev_list(snapshot);
}

}  // namespace

std::array<std::uint8_t, 16> Z610Settings::PadSetupPassword(const QString& password) {
    // The array starts uninitialised; PadSetupPasswordField has to write all 16 bytes.
    std::array<std::uint8_t, 16> field;
    PadSetupPasswordField(field, password);
    return field;
}

// The checks do more than refuse input: CheckSetupPassword stores the password and its flag, and
// ParseNetworkFields stores network_, which the block writers then read. They must therefore run
// before ApplyToProfile or ApplyToDevice. A refusal returns before accept(), which keeps the
// dialog open with the user's input.
void Z610Settings::OnApply() {
    if (!record_ || !edited_profile_ || !loaded_profile_) {
        ConsoleBox::Warning(nullptr, Tr(kInternalErrorText));
        return;
    }
    // When only the server groups were changed, the field checks and the settings block are
    // skipped and just the commit below runs.
    if (changed_) {
        if (!CheckConnectionChoice() || !CheckStationLogins() || !CheckSetupPassword() || !CheckFtpFields()) return;
        const QString name = ui.lineEditDeviceName->text().trimmed();
        if (profiles_page_) {
            if (!ApplyToProfile(name)) return;
        } else {
            // Only device mode parses the network fields; a profile is written without them.
            if (!ParseNetworkFields()) return;
            ApplyToDevice(name);
        }
    }
    if (editor_->GroupsChanged()) {
        groupsChanged = true;
        if (!editor_->Commit()) return;
    }
    accept();
}

// Climbs from the field through its parents until one is a page of the tab widget; indexOf gives
// -1 for the containers in between. The page is brought forward before the field takes the focus.
// With no such parent, only the focus moves.
void Z610Settings::ShowField(QWidget* field) {
    for (QWidget* page = field->parentWidget(); page; page = page->parentWidget()) {
        const int index = ui.tabWidget->indexOf(page);
        if (index < 0) continue;
        ui.tabWidget->setCurrentIndex(index);
        break;
    }
    field->setFocus();
}

bool Z610Settings::CheckConnectionChoice() {
    // Refuses just one combination: manual options selected with none of the three boxes checked.
    if (!ui.radioButtonManualConnectionOptions->isChecked() || ui.checkBoxAutoDiscoveredConnections->isChecked() ||
        ui.checkBoxManualIPorHostname->isChecked() || ui.checkBoxGroupList->isChecked())
        return true;
    ShowField(ui.radioButtonManualConnectionOptions);
    ConsoleBox::Warning(nullptr, Tr("Select at least one manual connection option."));
    return false;
}

bool Z610Settings::CheckStationLogins() {
    for (const Z610StationWidgets& s : Z610StationsOf(ui)) {
        // A station without auto login may leave its user and password empty. Checking stops at
        // the first refused field, so one problem is shown at a time.
        if (!s.autoLogin->isChecked()) continue;
        if (!IsValidUserName(s.user->text().trimmed())) {
            ShowField(s.user);
            return false;
        }
        if (s.password->text().isEmpty()) {
            ShowField(s.password);
            ConsoleBox::Warning(this, Tr("Please, enter user password."));
            return false;
        }
    }
    return true;
}

bool Z610Settings::CheckSetupPassword() {
    if (!ui.radioButtonRequirePassword->isChecked()) {
        // Only the flag is reset; password_to_write_ keeps its earlier value.
        password_required_to_write_ = false;
        return true;
    }
    const QString typed = ui.lineEditNewPassword->text();
    QString refusal;
    QLineEdit* field = ui.lineEditNewPassword;
    // The tests run from the simplest to the last, so only the first refusal is shown. The
    // confirmation is compared once the password itself is acceptable, and only a mismatch moves
    // the focus to the confirmation field.
    if (typed.isEmpty())
        refusal = Tr("Please, enter device password.");
    else if (!IsAscii(typed))
        refusal = Tr("Password must contain only ASCII characters.");
    else if (!setup_password_fits_device(typed))
        refusal = setup_password_refused_text();
    else if (typed != ui.lineEditConfirmPassword->text()) {
        refusal = Tr("Password mismatch. Please, try again.");
        field = ui.lineEditConfirmPassword;
    }
    if (!refusal.isEmpty()) {
        ShowField(field);
        ConsoleBox::Warning(nullptr, refusal);
        return false;
    }
    password_required_to_write_ = true;
    // The old password is wiped before the assignment, which would otherwise let go of its text
    // without clearing it.
    WipeOwnedText(password_to_write_);
    password_to_write_ = typed;
    return true;
}

bool Z610Settings::CheckFtpFields() {
    if (ui.lineEditFtpPassword->text() != ui.lineEditConfirmFtpPassword->text()) {
        ShowField(ui.lineEditFtpPassword);
        ConsoleBox::Warning(nullptr, Tr("Password mismatch. Please, try again."));
        return false;
    }
    for (QLineEdit* field : {ui.lineEditFtpUser, ui.lineEditFtpPassword}) {
        if (ftp_credential_fits_url(field->text())) continue;
        ShowField(field);
        ConsoleBox::Warning(nullptr, ftp_credential_refused_text());
        return false;
    }
    return true;
}

bool Z610Settings::ParseNetworkFields() {
    // The words are collected in a local and copied to network_ only after all five fields pass,
    // so a refusal halfway leaves the previous network_ whole.
    NetworkWords words;
    words.dhcp = ui.radioButtonDHCP->isChecked();
    const struct {
        QLineEdit* field;
        std::uint32_t* word;
        const char* refusal;
    } fields[] = {
        {ui.lineEditIpAddress, &words.address, "Wrong device IP address."},
        {ui.lineEditGateway, &words.gateway, "Wrong default gateway IP address."},
        {ui.lineEditNetmask, &words.netmask, "Wrong subnet mask."},
        {ui.lineEditDNS1, &words.dns1, "Wrong preffered DNS server IP address."},
        {ui.lineEditDNS2, &words.dns2, "Wrong alternate DNS server IP address."},
    };
    for (const auto& f : fields) {
        // Decimal octets only; the all-ones word only as a subnet mask.
        const std::optional<std::uint32_t> word = parse_ipv4(f.field->text());
        if (word && (*word != kAllOnes || f.field == ui.lineEditNetmask)) {
            *f.word = *word;
            continue;
        }
        ShowField(f.field);
        ConsoleBox::Warning(nullptr, Tr(f.refusal));
        return false;
    }
    network_ = words;
    return true;
}

bool Z610Settings::ApplyToProfile(const QString& name) {
    // The name first: a refused replacement leaves the record untouched.
    const bool renamed = name != record_->GetName();
    if (renamed && profiles_page_->FindProfile(name)) {
        const QString question = Tr("Profile with name \"%1\" already exists.\n\nReplace this profile?").arg(name);
        if (ConsoleBox::Question(nullptr, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
            return false;
        // The old profile is removed before the record takes its name, so the two do not share it.
        profiles_page_->RemoveProfile(name);
    }
    // An index of -1 means no resolution is selected; the profile then keeps its video mode.
    if (ui.comboBoxResolution->currentIndex() >= 0)
        edited_profile_->SetVideoModeIndex(ui.comboBoxResolution->currentIndex());
    if (*edited_profile_ != *loaded_profile_) record_->SetProfile(*edited_profile_);
    if (renamed) record_->SetName(name);

    // The new settings are written over the stored block, so bytes the writer leaves alone keep
    // their values. The local block is zeroed after it is handed over because it holds passwords.
    auto block = record_->GetZ610Block();
    WriteSettingsBlock(block);
    record_->SetZ610Block(block);
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    // With changed groups no save is made here, as OnApply goes on to the editor's Commit.
    if (!editor_->GroupsChanged()) profiles_page_->SaveProfiles();
    return true;
}

void Z610Settings::ApplyToDevice(const QString& name) {
    groupsChanged = editor_->GroupsChanged();
    // The records are touched only after a successful send, so they do not show settings the
    // device never received.
    if (!SendSettings()) return;  // the Sender or the key refresh said why

    RecordUpdates updates;
    if (name != record_->GetName()) updates.name = name;
    // Compares just what SetNetworkSettings takes: mode, address and gateway. A difference in any
    // one sends all three to the records; a change of netmask or DNS alone updates no record.
    const bool info_dhcp = InfoWord(*record_, kInfoAddressModeAt) != 0;
    if (network_.dhcp != info_dhcp || network_.address != InfoWord(*record_, kInfoStaticAddressAt) ||
        network_.gateway != InfoWord(*record_, kInfoGatewayAt))
        updates.network = network_;
    // With protection off before and after, a password left in password_to_write_ causes no
    // update. With it on both times, a change from "abc" to "abd" does, and so does switching it
    // on or off.
    if (password_required_to_write_ != loaded_password_required_ ||
        (password_required_to_write_ && password_to_write_ != loaded_password_)) {
        password_field_ = PadSetupPassword(password_to_write_);
        updates.password_field = password_field_;
        updates.password_required = password_required_to_write_;
        updates.password_word = password_word_to_write_;
    }
    ApplyUpdates(*record_, updates);
    if (updates.name || updates.network || updates.password_field) UpdateOtherStations(*record_, updates);
    // Clears the local copy of the padded password; the member password_field_ lasts until the
    // destructor.
    if (updates.password_field) updates.password_field->fill(0);
    // The device list redraws the rows of all the device's stations.
    if (parentWidget()) PostDeviceEvent(parentWidget(), ConsoleCommand::kDeviceChanged, record_);
}

SettingsForm Z610Settings::FormOfWidgets() const {
    SettingsForm form;
    ReadSharedFields(form);
    // Stations are appended in the order of Z610StationsOf, so a station's position in the form is
    // its index in the dialog.
    for (const Z610StationWidgets& s : Z610StationsOf(ui))
        form.stations.push_back({s.user->text(), s.password->text(), s.autoLogin->isChecked(), s.kiosk->isChecked(),
                                 s.domain->text(), s.program->text(), s.folder->text()});
    // Without a selected row, video_row and video_text keep the form's defaults.
    if (ui.comboBoxResolution->currentIndex() >= 0) {
        form.video_row = ui.comboBoxResolution->currentIndex();
        form.video_text = ui.comboBoxResolution->currentText();
    }
    form.device_name = ui.lineEditDeviceName->text().trimmed();
    // Both values come from CheckSetupPassword, not from the widgets, so the form carries the
    // password that passed the checks.
    form.password_required = password_required_to_write_;
    form.setup_password = password_to_write_;
    return form;
}
