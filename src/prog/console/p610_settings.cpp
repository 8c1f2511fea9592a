/*
 * Runs a settings dialog that turns its widgets into the bytes of a device's settings block. The
 * constructor fills the widgets and connects them last; from then on the slots enable or disable
 * dependent fields and report each change to MarkChanged, which unlocks Apply. For writing,
 * FormOfWidgets and BrokerOfWidgets gather the values, and WriteSettingsBlock and WriteSendWords
 * put them into the block. The setup password and the network addresses come from members instead
 * of the widgets, so those must be up to date before a block is written. Server group work is
 * passed to the editor, which calls back through hooks.
 */
#include "console/p610_settings.h"

#include "clientlib/qt/device_record.h"
#include "console/console_prompt.h"
#include "console/hv_console.h"
#include "console/list_view_profiles.h"
#include "console/password_wipe.h"
#include "console/server_group_editor.h"
#include "console/settings_apply_checks.h"
#include "console/settings_block_kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr const char* kAddressPattern =
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

struct SleepItem {
    const char* text;
    int minutes;
};
// The minutes travel as item data and FormOfWidgets reads them back from there, so the texts are
// for display only. "Never" is stored as 0.
constexpr SleepItem kSleepItems[] = {
    {"1 minute", 1},    {"2 minutes", 2},   {"3 minutes", 3},     {"5 minutes", 5},
    {"10 minutes", 10}, {"20 minutes", 20}, {"30 minutes", 30},   {"45 minutes", 45},
    {"60 minutes", 60}, {"90 minutes", 90}, {"120 minutes", 120}, {"Never", 0},
};

// Gives a default version when the main window is absent or is not an HvConsole, because
// qobject_cast then yields null.
DeviceVersion main_window_newest_p610() {
    if (auto* console = qobject_cast<HvConsole*>(ConsoleMainWindow())) return console->NewestP610FirmwareVersion();
    return {};
}

}  // namespace

P610Settings::P610Settings(QWidget* parent)
    : QDialog(parent), DeviceSettingsRequests(this, p610_block_kind()), newest_firmware_(main_window_newest_p610()) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetUpIcons();
    SetUpLimits();

    // The hooks capture this dialog, so the editor must not outlive it; the destructor resets the
    // editor first for that reason.
    ServerGroupEditorHooks hooks;
    hooks.request_refresh = [this] { RequestServerRefresh(); };
    hooks.auto_radio_checked = [this](bool on) { AutoRadioChecked(on); };
    hooks.send_groups = [this](const QList<KeldSrvGroup>& groups) {
        // SendServerGroups receives no list, so the groups are stored in the member before the
        // call.
        srvGroups = groups;
        return SendServerGroups(false);
    };
    hooks.save_profiles = [this] {
        // The profiles page may not exist, in which case there is nothing to save.
        if (profiles_page_) profiles_page_->SaveProfiles();
    };
    editor_ = std::make_unique<ServerGroupEditor>(this, ServerGroupWidgetsOf(ui), std::move(hooks));

    // Adding the first item to an empty combo box selects it and emits currentIndexChanged.
    // Filling before ConnectPages keeps that from marking the dialog as changed.
    FillSleepItems();
    address_validator_ = new QRegExpValidator(QRegExp(QString::fromLatin1(kAddressPattern)), this);
    // The broker server shares the address validator, so it takes a dotted address and no host
    // name.
    for (QLineEdit* edit : {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1,
                            ui.lineEditDNS2, ui.lineEditBrokerServer})
        edit->setValidator(address_validator_);
    ui.comboBoxInterface->setEnabled(false);
    ConnectPages();
}

// Passwords are held in line edits, in two strings and in the padded byte field, so each place is
// wiped separately. The record is released last, and only if one was set.
P610Settings::~P610Settings() {
    editor_.reset();
    for (QLineEdit* edit : {ui.lineEditPassword, ui.lineEditNewPassword, ui.lineEditConfirmPassword,
                            ui.lineEditFtpPassword, ui.lineEditConfirmFtpPassword})
        WipeLineEdit(edit);
    WipeOwnedText(loaded_password_);
    WipeOwnedText(password_to_write_);
    std::fill(password_field_.begin(), password_field_.end(), 0);
    if (record_) record_->Release();
}

void P610Settings::SetUpIcons() {
    const struct {
        QWidget* page;
        const char* icon;
    } tabs[] = {{ui.tabInformation, ":/images/halvermoot.png"},
                {ui.tabConnectionSettings, ":/images/config.png"},
                {ui.tabManageGroups, ":/images/device.png"},
                {ui.tabLoginSettings, ":/images/settings.png"},
                {ui.tabNetwork, ":/images/network.png"},
                {ui.tabPassword, ":/images/keys.png"},
                {ui.tabUpdate, ":/images/up.png"}};
    // Looking up the index by page keeps each icon with its tab even if the tabs are reordered.
    for (const auto& tab : tabs) ui.tabWidget->setTabIcon(ui.tabWidget->indexOf(tab.page), QIcon(tab.icon));
    ui.pushButtonApply->setIcon(QIcon(":/images/ok.png"));
    ui.pushButtonCancel->setIcon(QIcon(":/images/cancel.png"));
    ui.pushButtonBrowse->setIcon(QIcon(":/images/fileopen.png"));
}

// QLineEdit applies its limit to setText as well as to typing, so longer text put in by code is
// cut too. The limits count characters, not encoded bytes.
void P610Settings::SetUpLimits() {
    ui.lineEditDeviceName->setMaxLength(62);
    ui.lineEditDomain->setMaxLength(127);
    ui.lineEditUser->setMaxLength(20);
    ui.lineEditPassword->setMaxLength(127);
    ui.lineEditProgram->setMaxLength(127);
    ui.lineEditFolder->setMaxLength(127);
}

void P610Settings::FillSleepItems() {
    // Fixed texts: the device counts in these minutes whatever the language.
    for (const SleepItem& item : kSleepItems)
        ui.comboBoxSleepIfIdle->addItem(QIcon(), QString::fromLatin1(item.text), item.minutes);
}

void P610Settings::ConnectPages() {
    connect(ui.pushButtonApply, &QPushButton::clicked, this, &P610Settings::OnApply);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    const auto changed = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &P610Settings::OnSomethingChanged);
    };
    // textEdited fires for user input only, so filling these fields from code does not count as a
    // change.
    const auto edited = [this](QLineEdit* edit) {
        connect(edit, &QLineEdit::textEdited, this, &P610Settings::OnSomethingEdited);
    };
    // textChanged fires for setText as well, so filling these fields from code does mark the
    // dialog as changed.
    const auto typed = [this](QLineEdit* edit) {
        connect(edit, &QLineEdit::textChanged, this, &P610Settings::OnSomethingEdited);
    };
    const auto index_changed = qOverload<int>(&QComboBox::currentIndexChanged);

    // Connections.
    connect(ui.radioButtonAutoconnectTo, &QRadioButton::toggled, this, &P610Settings::AutoRadioChecked);
    connect(ui.radioButtonConnectionBroker, &QRadioButton::toggled, this, &P610Settings::BrokerRadioChecked);
    changed(ui.comboBoxAutoconnectTo, index_changed);
    for (QCheckBox* box : {ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname, ui.checkBoxGroupList})
        changed(box, &QCheckBox::stateChanged);

    // Login.
    changed(ui.listWidgetResolution, &QListWidget::currentRowChanged);
    changed(ui.comboBoxVerticalRefreshRate, index_changed);
    changed(ui.comboBoxSleepIfIdle, index_changed);
    connect(ui.checkBoxEnableAutoLogin, &QCheckBox::stateChanged, this, &P610Settings::OnAutoLoginChanged);
    for (QLineEdit* edit : {ui.lineEditDomain, ui.lineEditUser, ui.lineEditPassword, ui.lineEditProgram,
                            ui.lineEditFolder, ui.lineEditDeviceName})
        edited(edit);
    connect(ui.checkBoxKioskMode, &QCheckBox::stateChanged, this, &P610Settings::OnKioskModeChanged);
    connect(ui.pushButtonBrowse, &QPushButton::clicked, this, &P610Settings::OnKioskBrowse);

    // Network.
    changed(ui.comboBoxOptimizeFor, index_changed);
    connect(ui.radioButtonDHCP, &QRadioButton::toggled, this, &P610Settings::OnRadioButtonDHCP);
    connect(ui.radioButtonStatic, &QRadioButton::toggled, this, &P610Settings::OnRadioButtonStatic);
    for (QLineEdit* edit :
         {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2})
        edited(edit);

    // Broker.
    changed(ui.comboBoxBroker, index_changed);
    changed(ui.checkBoxBrokerSecure, &QCheckBox::stateChanged);
    edited(ui.lineEditBrokerServer);
    edited(ui.lineEditBrokerPort);

    // Password.
    connect(ui.radioButtonNoPassword, &QRadioButton::toggled, this, &P610Settings::OnRadioButtonNoPassword);
    connect(ui.radioButtonRequirePassword, &QRadioButton::toggled, this, &P610Settings::OnRadioButtonRequirePassword);
    typed(ui.lineEditNewPassword);
    typed(ui.lineEditConfirmPassword);

    // Update.
    changed(ui.checkBoxAutoUpdate, &QCheckBox::stateChanged);
    connect(ui.radioButtonUpdateMethodSubNet, &QRadioButton::toggled, this, &P610Settings::OnUpdateMethodChanged);
    connect(ui.radioButtonUpdateMethodFtpDir, &QRadioButton::toggled, this, &P610Settings::OnUpdateMethodChanged);
    for (QLineEdit* edit :
         {ui.lineEditFtpUrl, ui.lineEditFtpUser, ui.lineEditFtpPassword, ui.lineEditConfirmFtpPassword})
        typed(edit);
}

// Only the first change enables Apply. Code that disables the button again must also clear
// changed_, or later edits return early and leave it disabled.
void P610Settings::MarkChanged() {
    if (changed_) return;
    changed_ = true;
    ui.pushButtonApply->setEnabled(true);
}

void P610Settings::OnSomethingEdited(const QString&) { MarkChanged(); }
void P610Settings::OnSomethingChanged(int) { MarkChanged(); }

// Serves both as the radio button's slot and as the editor's hook. A fixed target and the three
// list sources exclude each other, so one side is enabled exactly when the other is not.
void P610Settings::AutoRadioChecked(bool on) {
    ui.comboBoxAutoconnectTo->setEnabled(on);
    for (QCheckBox* box : {ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname, ui.checkBoxGroupList})
        box->setEnabled(!on);
    MarkChanged();
}

// Broker mode uses neither the target nor the list sources, so both sides are disabled. When it is
// switched off, the autoconnect radio decides: if checked, the target box comes back, otherwise
// the three check boxes do.
void P610Settings::BrokerRadioChecked(bool on) {
    if (on) {
        ui.comboBoxAutoconnectTo->setEnabled(false);
        for (QCheckBox* box :
             {ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname, ui.checkBoxGroupList})
            box->setEnabled(false);
        MarkChanged();
    } else {
        AutoRadioChecked(ui.radioButtonAutoconnectTo->isChecked());
    }
}

void P610Settings::OnAutoLoginChanged(int state) {
    // A partially checked box states no single choice, so the fields keep their enabled state.
    if (state != Qt::PartiallyChecked)
        for (QLineEdit* edit : {ui.lineEditDomain, ui.lineEditUser, ui.lineEditPassword})
            edit->setEnabled(state == Qt::Checked);
    MarkChanged();
}

void P610Settings::OnKioskModeChanged(int state) {
    if (state != Qt::PartiallyChecked) {
        ui.lineEditProgram->setEnabled(state == Qt::Checked);
        ui.lineEditFolder->setEnabled(state == Qt::Checked);
        ui.pushButtonBrowse->setEnabled(state == Qt::Checked);
    }
    MarkChanged();
}

// Acts only when switched on. Moving between DHCP and static fires both slots, and the one
// switched on settles whether the address fields are enabled.
void P610Settings::OnRadioButtonDHCP(bool on) {
    if (on)
        for (QLineEdit* edit :
             {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2})
            edit->setEnabled(false);
    MarkChanged();
}

void P610Settings::OnRadioButtonStatic(bool on) {
    if (on)
        for (QLineEdit* edit :
             {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2})
            edit->setEnabled(true);
    MarkChanged();
}

void P610Settings::OnRadioButtonNoPassword(bool on) {
    if (on) ui.groupBoxPassword->setEnabled(false);
    MarkChanged();
}

void P610Settings::OnRadioButtonRequirePassword(bool on) {
    if (on) {
        // The confirmation is wiped before the group is enabled, so an earlier entry can't stand
        // in for a fresh one.
        WipeLineEdit(ui.lineEditConfirmPassword);
        ui.groupBoxPassword->setEnabled(true);
    }
    MarkChanged();
}

// Both radio buttons connect here, so one switch can call it twice. It reads the button's state
// instead of the argument, which differs between the two calls.
void P610Settings::OnUpdateMethodChanged(bool) {
    ui.lineEditFtpUrl->setEnabled(ui.radioButtonUpdateMethodFtpDir->isChecked());
    MarkChanged();
}

void P610Settings::OnKioskBrowse() {
    const QString typed = ui.lineEditFolder->text().trimmed();
    // Starts in the typed folder only if that exists as a directory, otherwise in the home
    // directory.
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, QString(), start, QString());
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // The chosen path is split in two: /opt/tool/run gives program "run" and folder "/opt/tool".
    ui.lineEditProgram->setText(file.fileName());
    ui.lineEditFolder->setText(file.absolutePath());
    // setText does not emit textEdited, so the change has to be marked here.
    MarkChanged();
}

// Builds the fixed-size password field: dots up to kSetupPasswordMaxLength, zeros after that, then
// the password over the dots from the left. A null, space or dot ends the password, since a dot
// could not be told from the filler. "ab" becomes "ab" followed by dots, "a b" becomes "a"
// followed by dots, and an empty password leaves dots only. Characters beyond the maximum are
// dropped.
void P610Settings::PadSetupPassword() {
    std::fill(password_field_.begin(), password_field_.end(), 0);
    std::fill_n(password_field_.begin(), kSetupPasswordMaxLength, static_cast<std::uint8_t>('.'));
    QByteArray latin1 = password_to_write_.toLatin1();
    for (int i = 0; i < latin1.size() && i < kSetupPasswordMaxLength; ++i) {
        const char c = latin1[i];
        if (c == '\0' || c == ' ' || c == '.') break;
        password_field_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
    }
    // The Latin-1 copy holds the password too, so it is overwritten before it is freed.
    std::fill(latin1.begin(), latin1.end(), '\0');
}

// Returns 0 without a record. Fetching the block is how the version is obtained; the returned area
// itself is not needed and is zeroed.
std::uint32_t P610Settings::BlockVersion() const {
    if (!record_) return 0;
    std::uint32_t version = 0;
    auto area = record_->GetP610Block(version);
    std::fill(area.begin(), area.end(), 0);
    return version;
}

// Takes the setup password and its required flag from the members, not from the password page, so
// they must be set before this is called. The form carries exactly one station login.
SettingsForm P610Settings::FormOfWidgets() const {
    SettingsForm form;
    form.connection.autoconnect = ui.radioButtonAutoconnectTo->isChecked();
    form.connection.autoconnect_target = ui.comboBoxAutoconnectTo->currentText();
    form.connection.auto_discovered = ui.checkBoxAutoDiscoveredConnections->isChecked();
    form.connection.manual_address = ui.checkBoxManualIPorHostname->isChecked();
    form.connection.group_list = ui.checkBoxGroupList->isChecked();

    StationLogin login;
    login.user = ui.lineEditUser->text();
    login.password = ui.lineEditPassword->text();
    login.auto_login = ui.checkBoxEnableAutoLogin->isChecked();
    login.kiosk = ui.checkBoxKioskMode->isChecked();
    login.domain = ui.lineEditDomain->text();
    login.program = ui.lineEditProgram->text();
    login.folder = ui.lineEditFolder->text();
    form.stations = {login};

    // Without a selected row the form keeps its default video values; the sleep time and update
    // method below are likewise set only when something is chosen.
    if (ui.listWidgetResolution->currentRow() >= 0) form.video_row = ui.listWidgetResolution->currentRow();
    if (const QListWidgetItem* item = ui.listWidgetResolution->currentItem()) form.video_text = item->text();
    form.device_name = ui.lineEditDeviceName->text();
    form.password_required = password_required_to_write_;
    form.setup_password = password_to_write_;
    if (ui.comboBoxSleepIfIdle->currentIndex() >= 0) form.sleep_minutes = ui.comboBoxSleepIfIdle->currentData().toInt();
    form.auto_update = ui.checkBoxAutoUpdate->isChecked();
    form.ftp_url = ui.lineEditFtpUrl->text();
    form.ftp_user = ui.lineEditFtpUser->text();
    form.ftp_password = ui.lineEditFtpPassword->text();
    if (ui.radioButtonUpdateMethodSubNet->isChecked())
        form.update_method = UpdateMethod::kSubNet;
    else if (ui.radioButtonUpdateMethodFtpDir->isChecked())
        form.update_method = UpdateMethod::kFtpDir;
    return form;
}

BrokerSettings P610Settings::BrokerOfWidgets() const {
    return {ui.comboBoxBroker->currentText(), ui.lineEditBrokerServer->text(),
            port_of_text(ui.lineEditBrokerPort->text()), ui.checkBoxBrokerSecure->isChecked(),
            ui.radioButtonConnectionBroker->isChecked()};
}

// The form carries passwords in plain text, so they are wiped once write_p610_settings has read
// them.
void P610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) {
    SettingsForm form = FormOfWidgets();
    write_p610_settings(block, form);
    for (StationLogin& login : form.stations) WipeOwnedText(login.password);
    WipeOwnedText(form.setup_password);
    WipeOwnedText(form.ftp_password);
}

// Starts from a copy of network_, so every word except the DHCP flag is written as stored there;
// addresses typed into the widgets must already have been moved into it. Broker settings go in
// only from version 2 on, so a version 1 block, or the 0 that BlockVersion gives without a record,
// gets none.
void P610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) {
    NetworkWords words = network_;
    words.dhcp = ui.radioButtonDHCP->isChecked();
    write_network_words(block, p610_layout(), words);
    if (version >= 2) write_p610_broker(block, BrokerOfWidgets());
}

// Needs the editor, which exists from the constructor until the destructor resets it.
void P610Settings::ShowServerRefreshWaiting() { editor_->ShowRefreshWaiting(); }

void P610Settings::UpdateServerList() { editor_->UpdateServerList(); }
