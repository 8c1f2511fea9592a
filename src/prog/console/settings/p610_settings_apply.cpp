/*
 * Carries out Apply: checks the fields, takes them over, and then either updates the stored
 * profile or sends the settings to the device. The first failed check shows its tab, focuses the
 * field and leaves the dialog open. Values pass through edited_profile_, network_ and the setup
 * password members, which the checks fill before a block is built from them. Server groups are
 * committed last, by the group editor, and after that the dialog closes.
 */
#include "clientlib/keld_records.h"
#include "clientlib/qt/device_record.h"
#include "clientlib/qt/profile_text.h"
#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/hv_custom_event.h"
#include "console/core/password_wipe.h"
#include "console/core/profile_store.h"
#include "console/settings/p610_settings.h"
#include "console/settings/server_group_editor.h"
#include "console/settings/settings_apply_checks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// True for empty text, so the caller tests for that first. Characters outside the basic plane are
// stored as surrogates, far above 0x80, and are refused as well.
bool is_ascii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

// Climbs from the field through its parents until one of them is a page of the tab widget; indexOf
// gives -1 for the others. The tab is switched before the focus is set, so that the user sees the
// field behind the warning. The field must not be null.
void P610Settings::Refuse(QWidget* field, const QString& text, QWidget* owner) {
    for (QWidget* page = field; page; page = page->parentWidget()) {
        const int index = ui.tabWidget->indexOf(page);
        if (index >= 0) {
            ui.tabWidget->setCurrentIndex(index);
            break;
        }
    }
    field->setFocus();
    ConsoleBox::Warning(owner, text);
}

void P610Settings::OnApply() {
    // LoadVideoModes sets both profiles, but returns early without doing so when the record has no
    // first profile.
    if (!record_ || !edited_profile_ || !loaded_profile_) {
        ConsoleBox::Warning(nullptr, tr("Internal error."));
        return;
    }
    if (changed_) {
        if (!CheckConnections() || !CheckAutoLogin()) return;
        // Changes only the dialog's working copy of the profile. If a later check refuses, the
        // record is untouched and the next Apply takes the fields over again.
        TakeLoginIntoProfile();
        if (!CheckSetupPassword() || !CheckFtp()) return;
        const QString name = ui.lineEditDeviceName->text().trimmed();
        if (profiles_page_) {
            if (!ApplyToProfile(name)) return;
        } else {
            if (!ParseAddresses()) return;
            groupsChanged = editor_->GroupsChanged();
            // The cached record follows the device, so it is updated only after a send that
            // reports success.
            if (SendSettings()) UpdateRecordAfterSend(name);
        }
    }
    // Outside the changed_ branch, because a group edit is tracked by the editor and doesn't set
    // changed_.
    if (editor_->GroupsChanged() && !editor_->Commit()) return;
    accept();
}

// The three boxes matter only in manual mode; with auto-connect or the broker chosen they may all
// be clear.
bool P610Settings::CheckConnections() {
    if (ui.radioButtonManualConnectionOptions->isChecked() && !ui.checkBoxAutoDiscoveredConnections->isChecked() &&
        !ui.checkBoxManualIPorHostname->isChecked() && !ui.checkBoxGroupList->isChecked()) {
        Refuse(ui.radioButtonManualConnectionOptions, tr("Select at least one manual connection option."));
        return false;
    }
    return true;
}

// Applies only while auto login is on. The user name is judged without its outer blanks, but the
// password is taken as typed, so a single space counts as a password.
bool P610Settings::CheckAutoLogin() {
    if (!ui.checkBoxEnableAutoLogin->isChecked()) return true;
    if (!IsValidUserName(ui.lineEditUser->text().trimmed())) {
        // The check has told the user why.
        ui.tabWidget->setCurrentWidget(ui.tabLoginSettings);
        ui.lineEditUser->setFocus();
        return false;
    }
    if (ui.lineEditPassword->text().isEmpty()) {
        Refuse(ui.lineEditPassword, tr("Please, enter user password."), this);
        return false;
    }
    return true;
}

void P610Settings::TakeLoginIntoProfile() {
    KeldProfile& profile = *edited_profile_;
    // Without a selected row the profile keeps its video mode, and a refresh rate has no mode to
    // belong to.
    const int row = ui.listWidgetResolution->currentRow();
    if (row >= 0) {
        profile.SetVideoModeIndex(row);
        if (ui.comboBoxVerticalRefreshRate->currentIndex() >= 0)
            profile.SetVideoModeRate(row, ui.comboBoxVerticalRefreshRate->currentIndex());
    }
    profile.Domain = ui.lineEditDomain->text().trimmed();
    profile.UserName = ui.lineEditUser->text().trimmed();
    profile.Program = ui.lineEditProgram->text().trimmed();
    profile.Folder = ui.lineEditFolder->text().trimmed();
    // Assigning over the old password would just release its text, so it is overwritten first.
    WipeOwnedText(profile.password);
    profile.password = ui.lineEditPassword->text();
    // The flag is the reverse of the check box: kiosk mode stores 0, a full desktop 1.
    profile.desktop = ui.checkBoxKioskMode->isChecked() ? 0 : 1;
}

// Besides checking, this sets password_required_to_write_ and password_to_write_, which
// FormOfWidgets reads, so it has to run before a block is written. The tests go from empty to
// non-ASCII to length and form, and the confirmation is compared last.
bool P610Settings::CheckSetupPassword() {
    if (!ui.radioButtonRequirePassword->isChecked()) {
        password_required_to_write_ = false;
        return true;
    }
    password_required_to_write_ = true;
    WipeOwnedText(password_to_write_);
    password_to_write_ = ui.lineEditNewPassword->text();
    if (password_to_write_.isEmpty()) {
        Refuse(ui.lineEditNewPassword, tr("Please, enter device password."));
        return false;
    }
    if (!is_ascii(password_to_write_)) {
        Refuse(ui.lineEditNewPassword, tr("Password must contain only ASCII characters."));
        return false;
    }
    // The console's password gate reads the device's 16-byte form: refuse
    // what it would read back as another password.
    if (!setup_password_fits_device(password_to_write_)) {
        Refuse(ui.lineEditNewPassword, setup_password_refused_text());
        return false;
    }
    if (password_to_write_ != ui.lineEditConfirmPassword->text()) {
        Refuse(ui.lineEditConfirmPassword, tr("Password mismatch. Please, try again."));
        return false;
    }
    return true;
}

// Two empty password edits match and pass the first test. The loop then names the field that
// failed, so the focus lands on the user name or the password as needed.
bool P610Settings::CheckFtp() {
    if (ui.lineEditFtpPassword->text() != ui.lineEditConfirmFtpPassword->text()) {
        Refuse(ui.lineEditFtpPassword, tr("Password mismatch. Please, try again."));
        return false;
    }
    for (QLineEdit* field : {ui.lineEditFtpUser, ui.lineEditFtpPassword}) {
        if (!ftp_credential_fits_url(field->text())) {
            Refuse(field, ftp_credential_refused_text());
            return false;
        }
    }
    return true;
}

bool P610Settings::ApplyToProfile(const QString& name) {
    // Asked before the record changes, so that No leaves it as it was.
    const bool renamed = name != record_->GetName();
    if (renamed) {
        // Finding this same record under the new name is no conflict. The other profile has to go
        // before SetName below, or two profiles would share the name that RemoveProfile looks up.
        if (KeldDev* other = profiles_page_->FindProfile(name); other && other != record_) {
            const QString question = tr("Profile with name \"%1\" already exists.\n\nReplace this profile?").arg(name);
            if (ConsoleBox::Question(nullptr, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
                QMessageBox::Yes)
                return false;
            profiles_page_->RemoveProfile(name);
        }
    }
    if (*edited_profile_ != *loaded_profile_) record_->SetProfile(*edited_profile_);
    if (renamed) record_->SetName(name);

    // Reads the stored area, rewrites the part its version defines and stores it back under the
    // same version, so bytes beyond that size return as they were read.
    std::uint32_t version = 0;
    auto area = record_->GetP610Block(version);
    const std::span<std::uint8_t> block(area.data(), p610_block_size(version));
    WriteSettingsBlock(block);
    if (version >= 2) write_p610_broker(block, BrokerOfWidgets());
    record_->SetP610Block(area, version);
    std::fill(area.begin(), area.end(), 0);
    // With changed groups, the Commit that OnApply calls next does the saving, so the file isn't
    // written twice.
    if (!editor_->GroupsChanged()) profiles_page_->SaveProfiles();
    return true;
}

// Each word is stored as soon as it parses, so a refusal at the third field leaves the first two
// already in network_. That does no lasting harm, because the next Apply parses all five again.
bool P610Settings::ParseAddresses() {
    const struct {
        QLineEdit* field;
        std::uint32_t* word;
        const char* refusal;
    } fields[] = {
        {ui.lineEditIpAddress, &network_.address, QT_TR_NOOP("Wrong device IP address.")},
        {ui.lineEditGateway, &network_.gateway, QT_TR_NOOP("Wrong default gateway IP address.")},
        {ui.lineEditNetmask, &network_.netmask, QT_TR_NOOP("Wrong subnet mask.")},
        {ui.lineEditDNS1, &network_.dns1, QT_TR_NOOP("Wrong preffered DNS server IP address.")},
        {ui.lineEditDNS2, &network_.dns2, QT_TR_NOOP("Wrong alternate DNS server IP address.")},
    };
    for (const auto& f : fields) {
        const std::optional<std::uint32_t> word = parse_ipv4(f.field->text());
        // Tests whether parsing succeeded, not the value, so an address whose word is 0 isn't
        // refused for that.
        if (!word) {
            Refuse(f.field, tr(f.refusal));
            return false;
        }
        *f.word = *word;
    }
    return true;
}

void P610Settings::UpdateRecordAfterSend(const QString& name) {
    if (name != record_->GetName()) record_->SetName(name);

    const auto info = record_->GetInfo();
    // Copied byte by byte, because the reply's bytes needn't be aligned for a 32-bit read.
    const auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        std::memcpy(&w, info.data() + at, sizeof w);
        return w;
    };
    const bool dhcp = ui.radioButtonDHCP->isChecked();
    // Any nonzero address mode counts as DHCP, so both sides are compared as booleans.
    if (dhcp != (word(offsetof(KeldInfoReply, address_mode)) != 0) ||
        network_.address != word(offsetof(KeldInfoReply, static_address)) ||
        network_.gateway != word(offsetof(KeldInfoReply, gateway_address))) {
        const std::uint8_t mode = dhcp ? 1 : 0;
        record_->SetNetworkSettings(&mode, &network_.address, &network_.gateway);
    }

    // The password text is compared only while protection is on; with it off, a different text
    // alone is no change.
    if (password_required_to_write_ != loaded_password_required_ || password_word_to_write_ != loaded_password_word_ ||
        (password_required_to_write_ && password_to_write_ != loaded_password_)) {
        PadSetupPassword();
        const std::uint32_t protect = password_required_to_write_ ? 1 : 0;
        record_->SetPasswordSettings(&protect, password_field_.data(), &password_word_to_write_);
    }
    // Tells the parent, if there is one, to show the record anew.
    if (parent()) PostDeviceEvent(parent(), ConsoleCommand::kDeviceChanged, record_);
}
