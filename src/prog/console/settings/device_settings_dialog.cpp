/*
 * Drives the tabs that the device settings forms have in common. SetUpSharedPages has to come
 * first, since it stores the widgets, builds the group editor and connects the signals that
 * everything else relies on. AdoptRecord then takes the device record, the Load methods fill the
 * fields, and MarkLoaded ends the loading by clearing the changed flag that filling them has set.
 * From there each edit runs into MarkChanged, which enables Apply, and ReadSharedFields collects
 * the fields into a form.
 */
#include "console/settings/device_settings_dialog.h"

#include "clientlib/qt/device_record.h"
#include "console/core/password_wipe.h"
#include "console/core/profile_store.h"
#include "console/settings/server_group_editor.h"
#include "console/settings/settings_apply_checks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTabWidget>

#include <algorithm>

namespace {

// One number from 0 to 255, leading zeros allowed: "7", "07" and "255" match, while "256" fits
// none of the three branches in full.
constexpr const char* kOctet = "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

struct SleepChoice {
    const char* text;
    int minutes;
};
// The text is just for show; the minutes travel as item data and are what ReadSharedFields reads
// back. "Never" is stored as 0.
constexpr SleepChoice kSleepChoices[] = {
    {"1 minute", 1},    {"2 minutes", 2},   {"3 minutes", 3},     {"5 minutes", 5},
    {"10 minutes", 10}, {"20 minutes", 20}, {"30 minutes", 30},   {"45 minutes", 45},
    {"60 minutes", 60}, {"90 minutes", 90}, {"120 minutes", 120}, {"Never", 0},
};

}  // namespace

// Writes the password left-aligned and fills the rest with dots, with no terminating zero: "ab" in
// a field of five becomes "ab...", provided the maximum length allows five. Bytes beyond
// kSetupPasswordMaxLength are left as they were.
void PadSetupPasswordField(std::span<std::uint8_t> field, const QString& password) {
    const std::size_t length = std::min<std::size_t>(field.size(), kSetupPasswordMaxLength);
    std::fill_n(field.begin(), length, static_cast<std::uint8_t>('.'));
    QByteArray latin1 = password.toLatin1();
    for (std::size_t i = 0; i < static_cast<std::size_t>(latin1.size()) && i < length; ++i) {
        const char c = latin1[static_cast<int>(i)];
        // A dot is the fill character, so it cannot be part of a password: "a.b" is written as "a"
        // followed by dots. A space or a zero byte ends it in the same way.
        if (c == '\0' || c == ' ' || c == '.') break;
        field[i] = static_cast<std::uint8_t>(c);
    }
    std::fill(latin1.begin(), latin1.end(), '\0');
}

DeviceSettingsDialog::DeviceSettingsDialog(QWidget* parent, const ISettingsBlockKind& kind)
    : QDialog(parent), DeviceSettingsRequests(this, kind) {}

DeviceSettingsDialog::~DeviceSettingsDialog() {
    // The trees and the group list go before the record they show.
    editor_.reset();
    // The edits must still exist here. Child widgets do, because the QWidget destructor deletes
    // them after this body has run.
    for (QLineEdit* edit : {pages_.lineEditNewPassword, pages_.lineEditConfirmPassword, pages_.lineEditFtpPassword,
                            pages_.lineEditConfirmFtpPassword})
        WipeLineEdit(edit);
    WipeOwnedText(loaded_password_);
    WipeOwnedText(password_to_write_);
    // Gives back the reference taken in AdoptRecord.
    if (record_) record_->Release();
}

void DeviceSettingsDialog::SetUpSharedPages(const SettingsFormPages& pages) {
    pages_ = pages;
    // Removes the "?" button from the title bar. Changing window flags hides a visible window, so
    // this belongs before the dialog is shown.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const struct {
        QWidget* page;
        const char* icon;
    } tabs[] = {{pages_.tabInformation, ":/images/halvermoot.png"},
                {pages_.tabConnectionSettings, ":/images/config.png"},
                {pages_.tabManageGroups, ":/images/device.png"},
                {pages_.tabLoginSettings, ":/images/settings.png"},
                {pages_.tabNetwork, ":/images/network.png"},
                {pages_.tabPassword, ":/images/keys.png"},
                {pages_.tabUpdate, ":/images/up.png"}};
    // The index is looked up from the page, so the icons stay right when the tabs are reordered.
    for (const auto& tab : tabs)
        pages_.tabWidget->setTabIcon(pages_.tabWidget->indexOf(tab.page), QIcon(QString::fromLatin1(tab.icon)));
    pages_.pushButtonApply->setIcon(QIcon(QStringLiteral(":/images/ok.png")));
    pages_.pushButtonCancel->setIcon(QIcon(QStringLiteral(":/images/cancel.png")));

    // The editor reaches the dialog only through these hooks. They capture a bare `this`, which
    // holds because the dialog owns the editor and destroys it first.
    ServerGroupEditorHooks hooks;
    hooks.request_refresh = [this] { RequestServerRefresh(); };
    hooks.auto_radio_checked = [this](bool on) { AutoRadioChecked(on); };
    // SendServerGroups is not handed a list, so the edited groups are put into srvGroups before
    // the call.
    hooks.send_groups = [this](const QList<KeldSrvGroup>& groups) {
        srvGroups = groups;
        return SendServerGroups(false);
    };
    // The profiles page arrives later with AdoptRecord and may be null, so it is looked up when
    // the hook runs.
    hooks.save_profiles = [this] {
        if (profiles_page_) profiles_page_->SaveProfiles();
    };
    editor_ = std::make_unique<ServerGroupEditor>(this, ServerGroupWidgetsOf(pages_), std::move(hooks));

    // Fixed texts: the device counts in these minutes whatever the language.
    for (const SleepChoice& choice : kSleepChoices)
        pages_.comboBoxSleepIfIdle->addItem(QIcon(), QString::fromLatin1(choice.text), choice.minutes);

    const QString octet = QString::fromLatin1(kOctet);
    // Four octets joined by an escaped dot. The validator matches the whole text, so the pattern
    // needs no anchors.
    const QString pattern = QStringList{octet, octet, octet, octet}.join(QStringLiteral("\\."));
    address_validator_ = new QRegExpValidator(QRegExp(pattern), this);
    for (QLineEdit* edit : AddressFields()) edit->setValidator(address_validator_);
    pages_.comboBoxInterface->setEnabled(false);
    // Connected last on purpose: adding the first item to an empty combo box already changes its
    // index, which would mark the dialog as changed during setup.
    ConnectSharedPages();
}

// These five fields are treated as one group: they share the validator and the edit signal, and
// switching between DHCP and static disables or enables them together.
std::array<QLineEdit*, 5> DeviceSettingsDialog::AddressFields() const {
    return {pages_.lineEditIpAddress, pages_.lineEditNetmask, pages_.lineEditGateway, pages_.lineEditDNS1,
            pages_.lineEditDNS2};
}

void DeviceSettingsDialog::ConnectSharedPages() {
    // The signal has more than one overload in Qt 5, so the one with the index has to be picked.
    const auto index_changed = qOverload<int>(&QComboBox::currentIndexChanged);

    connect(pages_.radioButtonAutoconnectTo, &QRadioButton::toggled, this, &DeviceSettingsDialog::AutoRadioChecked);
    for (QComboBox* combo : {pages_.comboBoxAutoconnectTo, pages_.comboBoxSleepIfIdle, pages_.comboBoxOptimizeFor})
        connect(combo, index_changed, this, &DeviceSettingsDialog::OnSomethingChanged);
    for (QCheckBox* box : {pages_.checkBoxAutoDiscoveredConnections, pages_.checkBoxManualIPorHostname,
                           pages_.checkBoxGroupList, pages_.checkBoxAutoUpdate})
        connect(box, &QCheckBox::stateChanged, this, &DeviceSettingsDialog::OnSomethingChanged);
    // textEdited fires for typing but not for setText, so filling these fields from the device
    // does not count as a change.
    connect(pages_.lineEditDeviceName, &QLineEdit::textEdited, this, &DeviceSettingsDialog::OnSomethingEdited);
    for (QLineEdit* edit : AddressFields())
        connect(edit, &QLineEdit::textEdited, this, &DeviceSettingsDialog::OnSomethingEdited);

    // Switching a radio group toggles two buttons, one off and one on. The handlers therefore act
    // on `on` and leave the other half to their counterpart.
    connect(pages_.radioButtonDHCP, &QRadioButton::toggled, this, &DeviceSettingsDialog::OnRadioButtonDHCP);
    connect(pages_.radioButtonStatic, &QRadioButton::toggled, this, &DeviceSettingsDialog::OnRadioButtonStatic);
    connect(pages_.radioButtonNoPassword, &QRadioButton::toggled, this, &DeviceSettingsDialog::OnRadioButtonNoPassword);
    connect(pages_.radioButtonRequirePassword, &QRadioButton::toggled, this,
            &DeviceSettingsDialog::OnRadioButtonRequirePassword);
    connect(pages_.radioButtonUpdateMethodSubNet, &QRadioButton::toggled, this,
            &DeviceSettingsDialog::OnUpdateMethodChanged);
    connect(pages_.radioButtonUpdateMethodFtpDir, &QRadioButton::toggled, this,
            &DeviceSettingsDialog::OnUpdateMethodChanged);
    // Typed and set texts both count: the password fields are also cleared.
    for (QLineEdit* edit : {pages_.lineEditNewPassword, pages_.lineEditConfirmPassword, pages_.lineEditFtpUrl,
                            pages_.lineEditFtpUser, pages_.lineEditFtpPassword, pages_.lineEditConfirmFtpPassword})
        connect(edit, &QLineEdit::textChanged, this, &DeviceSettingsDialog::OnSomethingEdited);
}

void DeviceSettingsDialog::AdoptRecord(KeldDev* record, IProfileStore* profiles_page) {
    // Adding the reference before releasing the old one allows the same record to be adopted
    // again. The profiles page is a plain pointer that is not owned here.
    record->AddRef();
    if (record_) record_->Release();
    record_ = record;
    profiles_page_ = profiles_page;
}

// Call this after the last Load method: setting radio buttons, check boxes and password fields
// runs into MarkChanged just as a user's edit does.
void DeviceSettingsDialog::MarkLoaded() {
    changed_ = false;
    pages_.pushButtonApply->setEnabled(false);
}

void DeviceSettingsDialog::MarkChanged() {
    if (changed_) return;
    changed_ = true;
    pages_.pushButtonApply->setEnabled(true);
}

void DeviceSettingsDialog::OnSomethingEdited(const QString&) { MarkChanged(); }
void DeviceSettingsDialog::OnSomethingChanged(int) { MarkChanged(); }

// The target list and the three manual options exclude each other, so one side is enabled as the
// other is disabled. Besides the radio button's signal, the group editor and LoadConnectionChoice
// call this directly.
void DeviceSettingsDialog::AutoRadioChecked(bool on) {
    pages_.comboBoxAutoconnectTo->setEnabled(on);
    for (QCheckBox* box :
         {pages_.checkBoxAutoDiscoveredConnections, pages_.checkBoxManualIPorHostname, pages_.checkBoxGroupList})
        box->setEnabled(!on);
    MarkChanged();
}

void DeviceSettingsDialog::OnRadioButtonDHCP(bool on) {
    if (on)
        for (QLineEdit* edit : AddressFields()) edit->setEnabled(false);
    MarkChanged();
}

void DeviceSettingsDialog::OnRadioButtonStatic(bool on) {
    if (on)
        for (QLineEdit* edit : AddressFields()) edit->setEnabled(true);
    MarkChanged();
}

void DeviceSettingsDialog::OnRadioButtonNoPassword(bool on) {
    if (on) pages_.groupBoxPassword->setEnabled(false);
    MarkChanged();
}

void DeviceSettingsDialog::OnRadioButtonRequirePassword(bool on) {
    if (on) {
        // Just the confirmation is cleared, so a password left in the first field has to be
        // confirmed again. LoadSetupPassword depends on this happening before it sets the texts.
        WipeLineEdit(pages_.lineEditConfirmPassword);
        pages_.groupBoxPassword->setEnabled(true);
    }
    MarkChanged();
}

void DeviceSettingsDialog::OnUpdateMethodChanged(bool) {
    // Both method buttons lead here, so the state is read from the FTP button itself and not from
    // the argument.
    pages_.lineEditFtpUrl->setEnabled(pages_.radioButtonUpdateMethodFtpDir->isChecked());
    MarkChanged();
}

void DeviceSettingsDialog::LoadConnectionChoice(const ConnectionChoice& choice) {
    if (choice.autoconnect)
        pages_.radioButtonAutoconnectTo->setChecked(true);
    else
        pages_.radioButtonManualConnectionOptions->setChecked(true);
    // setChecked emits nothing when the button already has that state, so the enabling is done
    // here in any case.
    AutoRadioChecked(choice.autoconnect);
    pages_.checkBoxAutoDiscoveredConnections->setChecked(choice.auto_discovered);
    pages_.checkBoxManualIPorHostname->setChecked(choice.manual_address);
    pages_.checkBoxGroupList->setChecked(choice.group_list);
    const int target =
        pages_.comboBoxAutoconnectTo->findText(choice.autoconnect_target, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A target that is not in the list gives -1, and the present selection is kept.
    if (target >= 0) pages_.comboBoxAutoconnectTo->setCurrentIndex(target);
}

void DeviceSettingsDialog::LoadSetupPassword(const LoadedSettings& loaded) {
    // Two sets start out equal: the loaded_ values keep what was read from the device, the
    // _to_write_ values are what a later write uses.
    loaded_password_required_ = password_required_to_write_ = loaded.password_required;
    loaded_password_word_ = password_word_to_write_ = loaded.password_word;
    loaded_password_ = password_to_write_ = loaded.setup_password;
    if (loaded.password_required)
        pages_.radioButtonRequirePassword->setChecked(true);
    else
        pages_.radioButtonNoPassword->setChecked(true);
    // Set outright, because no signal comes if the right button was already checked.
    pages_.groupBoxPassword->setEnabled(loaded.password_required);
    // The texts go in after the radio button: checking "require password" wipes the confirmation,
    // which would otherwise be lost and no longer match.
    pages_.lineEditNewPassword->setText(loaded.setup_password);
    pages_.lineEditConfirmPassword->setText(loaded.setup_password);
}

void DeviceSettingsDialog::LoadUpdateChoice(const LoadedSettings& loaded) {
    pages_.checkBoxAutoUpdate->setChecked(loaded.auto_update);
    // Any other method value leaves both buttons as they were.
    if (loaded.update_method == kUpdateMethodSubNet) pages_.radioButtonUpdateMethodSubNet->setChecked(true);
    if (loaded.update_method == kUpdateMethodFtpDir) pages_.radioButtonUpdateMethodFtpDir->setChecked(true);
    pages_.lineEditFtpUrl->setEnabled(pages_.radioButtonUpdateMethodFtpDir->isChecked());
    pages_.lineEditFtpUrl->setText(loaded.ftp_url);
    pages_.lineEditFtpUser->setText(loaded.ftp_user);
    pages_.lineEditFtpPassword->setText(loaded.ftp_password);
    pages_.lineEditConfirmFtpPassword->setText(loaded.ftp_password);
}

void DeviceSettingsDialog::ReadSharedFields(SettingsForm& form) const {
    // The values are given by position and must follow the member order of ConnectionChoice.
    form.connection = {pages_.radioButtonAutoconnectTo->isChecked(), pages_.comboBoxAutoconnectTo->currentText(),
                       pages_.checkBoxAutoDiscoveredConnections->isChecked(),
                       pages_.checkBoxManualIPorHostname->isChecked(), pages_.checkBoxGroupList->isChecked()};
    // With nothing selected the form keeps the minutes it came with. The same holds below for the
    // update method when neither button is checked.
    if (pages_.comboBoxSleepIfIdle->currentIndex() >= 0)
        form.sleep_minutes = pages_.comboBoxSleepIfIdle->currentData().toInt();
    form.auto_update = pages_.checkBoxAutoUpdate->isChecked();
    form.ftp_url = pages_.lineEditFtpUrl->text();
    form.ftp_user = pages_.lineEditFtpUser->text();
    form.ftp_password = pages_.lineEditFtpPassword->text();
    if (pages_.radioButtonUpdateMethodSubNet->isChecked())
        form.update_method = UpdateMethod::kSubNet;
    else if (pages_.radioButtonUpdateMethodFtpDir->isChecked())
        form.update_method = UpdateMethod::kFtpDir;
}

// This and the next method need the editor, which exists only once SetUpSharedPages has run.
void DeviceSettingsDialog::ShowServerRefreshWaiting() { editor_->ShowRefreshWaiting(); }
void DeviceSettingsDialog::UpdateServerList() { editor_->UpdateServerList(); }
