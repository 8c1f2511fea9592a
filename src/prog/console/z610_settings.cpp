// The Z610 settings dialog: construction, the enable rules of its slots,
// the per-station columns and the profile push.
#include "console/z610_settings.h"

#include "clientlib/qt/device_record.h"
#include "console/console_prompt.h"
#include "console/list_view_profiles.h"
#include "console/password_wipe.h"
#include "console/server_group_editor.h"
#include "console/settings_block_kinds.h"
#include "console/z610_settings_block.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr int kDeviceNameLength = 62;
constexpr int kStationUserLength = 20;
constexpr int kStationTextLength = 127;
// Matches 0 to 255, also with leading zeros as in 007. For 256 no alternative covers all three
// digits, so the whole address fails to match.
constexpr const char* kOctet = "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

// The number is stored as the item's data and is the value in minutes; "Never" is stored as 0.
const std::pair<const char*, int> kSleepChoices[] = {
    {"1 minute", 1},     {"2 minutes", 2},    {"3 minutes", 3},     {"5 minutes", 5},
    {"10 minutes", 10},  {"20 minutes", 20},  {"30 minutes", 30},   {"45 minutes", 45},
    {"60 minutes", 60},  {"90 minutes", 90},  {"120 minutes", 120}, {"Never", 0},
};

}  // namespace

// The order matters: setupUi creates the widgets that all later steps use, the group editor needs
// them too, and the signals are connected last.
Z610Settings::Z610Settings(QWidget* parent) : QDialog(parent), DeviceSettingsRequests(this, z610_block_kind()) {
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetUpIcons();
    ui.lineEditDeviceName->setMaxLength(kDeviceNameLength);

    ServerGroupEditorHooks hooks;
    hooks.request_refresh = [this] { RequestServerRefresh(); };
    hooks.auto_radio_checked = [this](bool on) { AutoRadioChecked(on); };
    // The list is stored before the call because SendServerGroups is not handed one.
    hooks.send_groups = [this](const QList<KeldSrvGroup>& groups) {
        srvGroups = groups;
        return SendServerGroups(false);
    };
    hooks.save_profiles = [this] {
        // There is no profile page in device mode, so saving profiles then does nothing.
        if (profiles_page_) profiles_page_->SaveProfiles();
    };
    groups_ = std::make_unique<ServerGroupEditor>(this, ServerGroupWidgetsOf(ui), std::move(hooks));

    // Must run before ConnectPages: the first item added to an empty combo box moves its index
    // from -1 to 0, which would already mark the dialog as changed.
    FillSleepChoices();
    SetAddressValidators();
    ui.comboBoxInterface->setEnabled(false);
    ConnectPages();
    ConnectStations();
}

Z610Settings::~Z610Settings() {
    // The trees and the group list go before the record they show.
    groups_.reset();
    // The widgets still exist in the destructor body, so the typed passwords can be wiped here
    // before the dialog's children are destroyed.
    for (QLineEdit* edit : {ui.lineEditNewPassword, ui.lineEditConfirmPassword, ui.lineEditFtpPassword,
                            ui.lineEditConfirmFtpPassword})
        WipeLineEdit(edit);
    for (const Z610StationWidgets& station : ui.Stations()) WipeLineEdit(station.password);
    WipeOwnedText(loaded_password_);
    WipeOwnedText(password_to_write_);
    std::fill(password_field_.begin(), password_field_.end(), std::uint8_t{0});
    // Gives back the reference held on the record. The pointer is null when no record was ever
    // loaded.
    if (device_) device_->Release();
}

void Z610Settings::SetUpIcons() {
    const std::pair<int, const char*> tab_icons[] = {
        {0, ":/images/halvermoot.png"}, {1, ":/images/config.png"}, {2, ":/images/device.png"},
        {3, ":/images/settings.png"},   {4, ":/images/network.png"}, {5, ":/images/keys.png"},
        {6, ":/images/up.png"},
    };
    for (const auto& [index, path] : tab_icons) ui.tabWidget->setTabIcon(index, QIcon(QString::fromLatin1(path)));
    ui.pushButtonApply->setIcon(QIcon(QStringLiteral(":/images/ok.png")));
    ui.pushButtonCancel->setIcon(QIcon(QStringLiteral(":/images/cancel.png")));
    for (const Z610StationWidgets& station : ui.Stations())
        station.browse->setIcon(QIcon(QStringLiteral(":/images/fileopen.png")));
}

void Z610Settings::FillSleepChoices() {
    for (const auto& [text, minutes] : kSleepChoices)
        ui.comboBoxSleepIfIdle->addItem(QIcon(), QString::fromLatin1(text), minutes);
}

void Z610Settings::SetAddressValidators() {
    const QString octet = QString::fromLatin1(kOctet);
    const QString pattern = QStringList{octet, octet, octet, octet}.join(QStringLiteral("\\."));
    // The validator only holds back typing that can no longer become an address. Half an address
    // such as 10.0. can stay in the field, and text set by code is not held back.
    auto* validator = new QRegExpValidator(QRegExp(pattern), this);
    for (QLineEdit* edit :
         {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2}) {
        edit->setValidator(validator);
        // textEdited fires for the user's typing only, so setText on an address field does not
        // mark the dialog as changed.
        connect(edit, &QLineEdit::textEdited, this, &Z610Settings::OnSomethingEdited);
    }
}

void Z610Settings::ConnectPages() {
    connect(ui.pushButtonApply, &QPushButton::clicked, this, &Z610Settings::OnApply);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(ui.radioButtonAutoconnectTo, &QRadioButton::toggled, this, &Z610Settings::AutoRadioChecked);
    connect(ui.comboBoxAutoconnectTo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Z610Settings::OnSomethingChanged);
    for (QCheckBox* box : {ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname, ui.checkBoxGroupList,
                           ui.checkBoxAutoUpdate})
        connect(box, &QCheckBox::stateChanged, this, &Z610Settings::OnSomethingChanged);
    connect(ui.lineEditDeviceName, &QLineEdit::textEdited, this, &Z610Settings::OnSomethingEdited);
    for (QComboBox* combo : {ui.comboBoxResolution, ui.comboBoxSleepIfIdle, ui.comboBoxOptimizeFor})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &Z610Settings::OnSomethingChanged);

    // A radio button toggles when it goes off as well as on, so changing the choice calls the
    // slots of both buttons, one with false and one with true.
    connect(ui.radioButtonDHCP, &QRadioButton::toggled, this, &Z610Settings::OnRadioButtonDHCP);
    connect(ui.radioButtonStatic, &QRadioButton::toggled, this, &Z610Settings::OnRadioButtonStatic);
    connect(ui.radioButtonNoPassword, &QRadioButton::toggled, this, &Z610Settings::OnRadioButtonNoPassword);
    connect(ui.radioButtonRequirePassword, &QRadioButton::toggled, this,
            &Z610Settings::OnRadioButtonRequirePassword);
    connect(ui.radioButtonUpdateMethodSubNet, &QRadioButton::toggled, this, &Z610Settings::OnUpdateMethodChanged);
    connect(ui.radioButtonUpdateMethodFtpDir, &QRadioButton::toggled, this, &Z610Settings::OnUpdateMethodChanged);
    // Unlike textEdited, textChanged also fires when code sets or clears the text, so that counts
    // as a change for these fields too.
    for (QLineEdit* edit : {ui.lineEditNewPassword, ui.lineEditConfirmPassword, ui.lineEditFtpUrl, ui.lineEditFtpUser,
                            ui.lineEditFtpPassword, ui.lineEditConfirmFtpPassword})
        connect(edit, &QLineEdit::textChanged, this, &Z610Settings::OnSomethingEdited);
}

void Z610Settings::ConnectStations() {
    using StateSlot = void (Z610Settings::*)(int);
    using ClickSlot = void (Z610Settings::*)();
    // The signals do not say which station they come from, so each station has its own slot with
    // the number built in. The loop below uses one index for widgets and slots: the three tables
    // must keep station order and have at least kZ610FormStations entries.
    const StateSlot auto_login[] = {&Z610Settings::OnAutoLoginChanged_1, &Z610Settings::OnAutoLoginChanged_2,
                                    &Z610Settings::OnAutoLoginChanged_3};
    const StateSlot kiosk[] = {&Z610Settings::OnKioskModeChanged_1, &Z610Settings::OnKioskModeChanged_2,
                               &Z610Settings::OnKioskModeChanged_3};
    const ClickSlot browse[] = {&Z610Settings::OnKioskBrowse_1, &Z610Settings::OnKioskBrowse_2,
                                &Z610Settings::OnKioskBrowse_3};
    const auto stations = ui.Stations();
    for (int i = 0; i < kZ610FormStations; ++i) {
        const Z610StationWidgets& s = stations[i];
        s.user->setMaxLength(kStationUserLength);
        for (QLineEdit* edit : {s.domain, s.password, s.program, s.folder}) edit->setMaxLength(kStationTextLength);
        // Program and folder can also be filled by the browse slot through setText, which
        // textEdited does not report; that slot therefore calls MarkChanged itself.
        for (QLineEdit* edit : {s.domain, s.user, s.password, s.program, s.folder})
            connect(edit, &QLineEdit::textEdited, this, &Z610Settings::OnSomethingEdited);
        connect(s.autoLogin, &QCheckBox::stateChanged, this, auto_login[i]);
        connect(s.kiosk, &QCheckBox::stateChanged, this, kiosk[i]);
        connect(s.browse, &QPushButton::clicked, this, browse[i]);
    }
}

// Works as a latch: only the first change enables Apply, and later ones return at once. Code that
// disables the button again must also reset changed_, or further edits would leave it disabled.
void Z610Settings::MarkChanged() {
    if (changed_) return;
    changed_ = true;
    ui.pushButtonApply->setEnabled(true);
}

void Z610Settings::OnSomethingEdited(const QString&) { MarkChanged(); }
void Z610Settings::OnSomethingChanged(int) { MarkChanged(); }

// The fixed target and the three ways of offering connections exclude each other: with the radio
// button on, the combo box is enabled and the check boxes are not. The group editor reaches this
// slot through its hook as well, so it must depend on nothing but the argument.
void Z610Settings::AutoRadioChecked(bool on) {
    ui.comboBoxAutoconnectTo->setEnabled(on);
    for (QCheckBox* box : {ui.checkBoxAutoDiscoveredConnections, ui.checkBoxManualIPorHostname, ui.checkBoxGroupList})
        box->setEnabled(!on);
    MarkChanged();
}

// The station counts from 0. A partially checked box marks the dialog as changed but leaves the
// login fields as they were, since that state says neither yes nor no.
void Z610Settings::StationAutoLoginChanged(int station, int state) {
    MarkChanged();
    if (state != Qt::Checked && state != Qt::Unchecked) return;
    const Z610StationWidgets s = ui.Stations()[station];
    for (QLineEdit* edit : {s.domain, s.user, s.password}) edit->setEnabled(state == Qt::Checked);
}

void Z610Settings::StationKioskChanged(int station, int state) {
    MarkChanged();
    if (state != Qt::Checked && state != Qt::Unchecked) return;
    const Z610StationWidgets s = ui.Stations()[station];
    // The casts give the list a single element type; two line edits and a button would not deduce
    // to one.
    for (QWidget* widget : {static_cast<QWidget*>(s.program), static_cast<QWidget*>(s.folder),
                            static_cast<QWidget*>(s.browse)})
        widget->setEnabled(state == Qt::Checked);
}

void Z610Settings::StationKioskBrowse(int station) {
    const Z610StationWidgets s = ui.Stations()[station];
    const QString folder = s.folder->text().trimmed();
    // Browsing starts in the folder already entered if it exists on this machine, otherwise in the
    // home directory.
    const QString start = !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, QString(), start, QString());
    // An empty name means that nothing was chosen; both fields then keep their text and the dialog
    // is not marked.
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // The choice is split over two fields: /opt/kiosk/run.sh gives the program run.sh and the
    // folder /opt/kiosk.
    s.program->setText(file.fileName());
    s.folder->setText(file.absolutePath());
    MarkChanged();
}

// The slot names count stations from 1, the shared methods from 0, so suffix _1 passes 0.
void Z610Settings::OnAutoLoginChanged_1(int state) { StationAutoLoginChanged(0, state); }
void Z610Settings::OnAutoLoginChanged_2(int state) { StationAutoLoginChanged(1, state); }
void Z610Settings::OnAutoLoginChanged_3(int state) { StationAutoLoginChanged(2, state); }
void Z610Settings::OnKioskModeChanged_1(int state) { StationKioskChanged(0, state); }
void Z610Settings::OnKioskModeChanged_2(int state) { StationKioskChanged(1, state); }
void Z610Settings::OnKioskModeChanged_3(int state) { StationKioskChanged(2, state); }
void Z610Settings::OnKioskBrowse_1() { StationKioskBrowse(0); }
void Z610Settings::OnKioskBrowse_2() { StationKioskBrowse(1); }
void Z610Settings::OnKioskBrowse_3() { StationKioskBrowse(2); }

void Z610Settings::OnRadioButtonDHCP(bool on) {
    // Acts only when switched on. The off call leaves the fields alone, because enabling them is
    // the work of OnRadioButtonStatic; the outcome thus does not depend on which of the two slots
    // runs first.
    if (on)
        for (QLineEdit* edit :
             {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2})
            edit->setEnabled(false);
    MarkChanged();
}

void Z610Settings::OnRadioButtonStatic(bool on) {
    if (on)
        for (QLineEdit* edit :
             {ui.lineEditIpAddress, ui.lineEditNetmask, ui.lineEditGateway, ui.lineEditDNS1, ui.lineEditDNS2})
            edit->setEnabled(true);
    MarkChanged();
}

void Z610Settings::OnRadioButtonNoPassword(bool on) {
    // Disabling the group box also disables the fields inside it, while their text stays.
    if (on) ui.groupBoxPassword->setEnabled(false);
    MarkChanged();
}

void Z610Settings::OnRadioButtonRequirePassword(bool on) {
    if (on) {
        // Wipes an earlier confirmation before the group opens; the new password field is not
        // touched here.
        WipeLineEdit(ui.lineEditConfirmPassword);
        ui.groupBoxPassword->setEnabled(true);
    }
    MarkChanged();
}

void Z610Settings::OnUpdateMethodChanged(bool) {
    // Asks the button instead of the argument, because both method buttons call this slot and the
    // argument does not say which one was toggled.
    ui.lineEditFtpUrl->setEnabled(ui.radioButtonUpdateMethodFtpDir->isChecked());
    MarkChanged();
}

// groups_ exists from the constructor until the first step of the destructor; outside that span
// these two calls would go through a null pointer.
void Z610Settings::ShowServerRefreshWaiting() { groups_->ShowRefreshWaiting(); }
void Z610Settings::UpdateServerList() { groups_->UpdateServerList(); }

void Z610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) {
    // The form holds its own texts of the station, FTP and setup passwords. They can be wiped only
    // after write_z610_settings has read them, and a password field added to the form needs a wipe
    // here too. The block itself still contains what was written.
    SettingsForm form = FormOfWidgets();
    write_z610_settings(block, form);
    for (StationLogin& station : form.stations) WipeOwnedText(station.password);
    WipeOwnedText(form.ftp_password);
    WipeOwnedText(form.setup_password);
}

void Z610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t) {
    // Takes the words from network_ and not from the widgets, so network_ must be up to date
    // before a send. The version makes no difference here.
    write_network_words(block, z610_layout(), network_);
}

void Z610Settings::ApplyProfile(KeldDev* profile, const QList<int>& groups) {
    // The qualified name is needed: this method hides the base's method of the same name, and a
    // plain call would recurse without end.
    DeviceSettingsRequests::ApplyProfile(profile, groups);
}
