/*
 * Connects the P610 dialog's widgets to change tracking and turns their contents into the bytes of
 * a settings block. Slots grey out fields that the current choice doesn't use, and FormOfWidgets
 * and BrokerOfWidgets take a snapshot of the widgets for the block writers. The setup password
 * comes from members instead of widgets, so the checks made on Apply have to fill those members
 * before a block is written.
 */
#include "console/settings/p610_settings.h"

#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/main_console.h"
#include "console/core/password_wipe.h"
#include "console/settings/settings_apply_checks.h"
#include "console/settings/settings_block_kinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

DeviceVersion main_window_newest_p610() {
    if (const IMainConsole* console = MainConsole()) return console->NewestP610FirmwareVersion();
    return {};
}

}  // namespace

P610Settings::P610Settings(QWidget* parent)
    : DeviceSettingsDialog(parent, p610_block_kind()), newest_firmware_(main_window_newest_p610()) {
    // Creates the widgets that the following lines dereference, so it has to come first.
    // ConnectPages comes last, so the setup before it can't reach the slots it connects.
    ui.setupUi(this);
    SetUpLimits();
    SetUpSharedPages(SettingsFormPagesOf(ui));
    ui.pushButtonBrowse->setIcon(QIcon(QStringLiteral(":/images/fileopen.png")));
    ui.lineEditBrokerServer->setValidator(AddressValidator());
    ConnectPages();
}

// The edit still exists here, because QWidget deletes its children in its own destructor, which
// runs after this body.
P610Settings::~P610Settings() {
    WipeLineEdit(ui.lineEditPassword);
    std::fill(password_field_.begin(), password_field_.end(), 0);
}

// The limits count UTF-16 units and also cut text set by code, so a longer loaded value would be
// shown shortened.
void P610Settings::SetUpLimits() {
    ui.lineEditDeviceName->setMaxLength(62);
    ui.lineEditDomain->setMaxLength(127);
    ui.lineEditUser->setMaxLength(20);
    ui.lineEditPassword->setMaxLength(127);
    ui.lineEditProgram->setMaxLength(127);
    ui.lineEditFolder->setMaxLength(127);
}

void P610Settings::ConnectPages() {
    connect(ui.pushButtonApply, &QPushButton::clicked, this, &P610Settings::OnApply);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    const auto changed = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &P610Settings::OnSomethingChanged);
    };
    // textEdited reports typing but not setText, so code that fills one of these edits for the
    // user has to call MarkChanged itself, as OnKioskBrowse does.
    const auto edited = [this](QLineEdit* edit) {
        connect(edit, &QLineEdit::textEdited, this, &P610Settings::OnSomethingEdited);
    };
    // Picks the int form of the signal, which some Qt versions overload with a text form.
    const auto index_changed = qOverload<int>(&QComboBox::currentIndexChanged);

    // Connections.
    connect(ui.radioButtonConnectionBroker, &QRadioButton::toggled, this, &P610Settings::BrokerRadioChecked);

    // Login.
    changed(ui.listWidgetResolution, &QListWidget::currentRowChanged);
    changed(ui.comboBoxVerticalRefreshRate, index_changed);
    connect(ui.checkBoxEnableAutoLogin, &QCheckBox::stateChanged, this, &P610Settings::OnAutoLoginChanged);
    for (QLineEdit* edit :
         {ui.lineEditDomain, ui.lineEditUser, ui.lineEditPassword, ui.lineEditProgram, ui.lineEditFolder})
        edited(edit);
    connect(ui.checkBoxKioskMode, &QCheckBox::stateChanged, this, &P610Settings::OnKioskModeChanged);
    connect(ui.pushButtonBrowse, &QPushButton::clicked, this, &P610Settings::OnKioskBrowse);

    // Broker.
    changed(ui.comboBoxBroker, index_changed);
    changed(ui.checkBoxBrokerSecure, &QCheckBox::stateChanged);
    edited(ui.lineEditBrokerServer);
    edited(ui.lineEditBrokerPort);
}

// While the broker is chosen, the widgets of the other two connection modes are disabled. When it
// is dropped, AutoRadioChecked takes over with the auto-connect button's present state.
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

// Disabled edits keep their text, and FormOfWidgets still reads it, so switching auto login off
// doesn't erase the stored login.
void P610Settings::OnAutoLoginChanged(int state) {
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

// Starts in the typed folder if it exists on the console's own machine, otherwise in the home
// directory. Choosing C:/Tools/app.exe puts app.exe in the program field and C:/Tools in the
// folder field.
void P610Settings::OnKioskBrowse() {
    const QString typed = ui.lineEditFolder->text().trimmed();
    const QString start = !typed.isEmpty() && QFileInfo(typed).isDir() ? typed : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, QString(), start, QString());
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    ui.lineEditProgram->setText(file.fileName());
    ui.lineEditFolder->setText(file.absolutePath());
    MarkChanged();
}

void P610Settings::PadSetupPassword() {
    std::fill(password_field_.begin(), password_field_.end(), 0);
    PadSetupPasswordField(password_field_, password_to_write_);
}

// The version comes back through the reference argument, so the whole block has to be fetched to
// learn it. The area is zeroed because it also holds the login. Without a record the version is 0,
// which selects no broker data.
std::uint32_t P610Settings::BlockVersion() const {
    if (!record_) return 0;
    std::uint32_t version = 0;
    auto area = record_->GetP610Block(version);
    std::fill(area.begin(), area.end(), 0);
    return version;
}

SettingsForm P610Settings::FormOfWidgets() const {
    SettingsForm form;
    ReadSharedFields(form);

    StationLogin login;
    login.user = ui.lineEditUser->text();
    login.password = ui.lineEditPassword->text();
    login.auto_login = ui.checkBoxEnableAutoLogin->isChecked();
    login.kiosk = ui.checkBoxKioskMode->isChecked();
    login.domain = ui.lineEditDomain->text();
    login.program = ui.lineEditProgram->text();
    login.folder = ui.lineEditFolder->text();
    form.stations = {login};

    // Row 0 is a real choice and -1 means no selection, in which case the form keeps its default
    // row.
    if (ui.listWidgetResolution->currentRow() >= 0) form.video_row = ui.listWidgetResolution->currentRow();
    if (const QListWidgetItem* item = ui.listWidgetResolution->currentItem()) form.video_text = item->text();
    form.device_name = ui.lineEditDeviceName->text();
    form.password_required = password_required_to_write_;
    form.setup_password = password_to_write_;
    return form;
}

// The values are matched to the fields by position. Swapping the two texts or the two flags would
// still compile.
BrokerSettings P610Settings::BrokerOfWidgets() const {
    return {ui.comboBoxBroker->currentText(), ui.lineEditBrokerServer->text(),
            port_of_text(ui.lineEditBrokerPort->text()), ui.checkBoxBrokerSecure->isChecked(),
            ui.radioButtonConnectionBroker->isChecked()};
}

// The form is a local, non-const copy so that its passwords can be wiped once the block is
// written. The loop takes each login by reference, since a copy would leave the form's own text in
// place.
void P610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) {
    SettingsForm form = FormOfWidgets();
    write_p610_settings(block, form);
    for (StationLogin& login : form.stations) WipeOwnedText(login.password);
    WipeOwnedText(form.setup_password);
    WipeOwnedText(form.ftp_password);
}

// Relies on ParseAddresses having filled network_ first; only the DHCP flag is read here. A
// version 1 block gets the network words alone, and version 2 or later gets the broker fields too,
// the same limit LoadBroker uses.
void P610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t version) {
    NetworkWords words = network_;
    words.dhcp = ui.radioButtonDHCP->isChecked();
    write_network_words(block, p610_layout(), words);
    if (version >= 2) write_p610_broker(block, BrokerOfWidgets());
}
