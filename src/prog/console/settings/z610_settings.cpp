// The Z610 settings dialog: construction, the enable rules of its slots,
// the per-station columns.
#include "console/settings/z610_settings.h"

#include "clientlib/qt/device_record.h"
#include "console/core/console_prompt.h"
#include "console/core/password_wipe.h"
#include "console/settings/settings_block_kinds.h"
#include "console/settings_blocks/z610_settings_block.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kDeviceNameLength = 62;
constexpr int kStationUserLength = 20;
constexpr int kStationTextLength = 127;

}  // namespace

// setupUi comes first because each later step works on the widgets it creates. The signals are
// connected last, so whatever the setup above does to the widgets reaches none of the handlers
// connected here.
Z610Settings::Z610Settings(QWidget* parent) : DeviceSettingsDialog(parent, z610_block_kind()) {
    ui.setupUi(this);
    ui.lineEditDeviceName->setMaxLength(kDeviceNameLength);
    SetUpSharedPages(SettingsFormPagesOf(ui));
    for (const Z610StationWidgets& station : Z610StationsOf(ui))
        station.browse->setIcon(QIcon(QStringLiteral(":/images/fileopen.png")));
    ConnectPages();
    ConnectStations();
}

// The child widgets still exist in this body, as QWidget deletes them only in its own destructor,
// so the station password edits can be wiped here. The padded setup password kept by ApplyToDevice
// is cleared with them.
Z610Settings::~Z610Settings() {
    for (const Z610StationWidgets& station : Z610StationsOf(ui)) WipeLineEdit(station.password);
    std::fill(password_field_.begin(), password_field_.end(), std::uint8_t{0});
}

void Z610Settings::ConnectPages() {
    connect(ui.pushButtonApply, &QPushButton::clicked, this, &Z610Settings::OnApply);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Unlike textEdited, this signal also fires when code changes the index, not just when the
    // user does.
    connect(ui.comboBoxResolution, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Z610Settings::OnSomethingChanged);
}

// Each table below holds one slot per station, in the order of Z610StationsOf, and is indexed by
// the loop counter. A further station needs a new entry in all three tables as well as a larger
// kZ610FormStations.
void Z610Settings::ConnectStations() {
    using StateSlot = void (Z610Settings::*)(int);
    using ClickSlot = void (Z610Settings::*)();
    const StateSlot auto_login[] = {&Z610Settings::OnAutoLoginChanged_1, &Z610Settings::OnAutoLoginChanged_2,
                                    &Z610Settings::OnAutoLoginChanged_3};
    const StateSlot kiosk[] = {&Z610Settings::OnKioskModeChanged_1, &Z610Settings::OnKioskModeChanged_2,
                               &Z610Settings::OnKioskModeChanged_3};
    const ClickSlot browse[] = {&Z610Settings::OnKioskBrowse_1, &Z610Settings::OnKioskBrowse_2,
                                &Z610Settings::OnKioskBrowse_3};
    const auto stations = Z610StationsOf(ui);
    for (int i = 0; i < kZ610FormStations; ++i) {
        const Z610StationWidgets& s = stations[i];
        s.user->setMaxLength(kStationUserLength);
        for (QLineEdit* edit : {s.domain, s.password, s.program, s.folder}) edit->setMaxLength(kStationTextLength);
        // textEdited fires for typing but not for setText, so filling these fields from code does
        // not count as an edit.
        for (QLineEdit* edit : {s.domain, s.user, s.password, s.program, s.folder})
            connect(edit, &QLineEdit::textEdited, this, &Z610Settings::OnSomethingEdited);
        connect(s.autoLogin, &QCheckBox::stateChanged, this, auto_login[i]);
        connect(s.kiosk, &QCheckBox::stateChanged, this, kiosk[i]);
        connect(s.browse, &QPushButton::clicked, this, browse[i]);
    }
}

// The login fields follow the auto login box: enabled when checked, disabled when unchecked. A
// partially checked state still marks the dialog changed but leaves the fields as they are.
void Z610Settings::StationAutoLoginChanged(int station, int state) {
    MarkChanged();
    if (state != Qt::Checked && state != Qt::Unchecked) return;
    const Z610StationWidgets s = Z610StationsOf(ui)[station];
    for (QLineEdit* edit : {s.domain, s.user, s.password}) edit->setEnabled(state == Qt::Checked);
}

// Works as StationAutoLoginChanged does, for the program, the folder and the browse button.
void Z610Settings::StationKioskChanged(int station, int state) {
    MarkChanged();
    if (state != Qt::Checked && state != Qt::Unchecked) return;
    const Z610StationWidgets s = Z610StationsOf(ui)[station];
    for (QWidget* widget :
         {static_cast<QWidget*>(s.program), static_cast<QWidget*>(s.folder), static_cast<QWidget*>(s.browse)})
        widget->setEnabled(state == Qt::Checked);
}

void Z610Settings::StationKioskBrowse(int station) {
    const Z610StationWidgets s = Z610StationsOf(ui)[station];
    const QString folder = s.folder->text().trimmed();
    // The file dialog opens in the typed folder if it exists, otherwise in the home directory. The
    // emptiness test is needed because QDir takes an empty path as the current directory.
    const QString start = !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
    const QString chosen = ConsoleBox::GetOpenFileName(this, QString(), start, QString());
    // An empty result means no file was chosen; both fields then keep their text and nothing is
    // marked changed.
    if (chosen.isEmpty()) return;
    const QFileInfo file(chosen);
    // The chosen path is split over two fields: /opt/app/run.sh gives the program run.sh and the
    // folder /opt/app.
    s.program->setText(file.fileName());
    s.folder->setText(file.absolutePath());
    // setText emits no textEdited, so the change has to be marked by hand.
    MarkChanged();
}

// Slot suffixes count from 1 and station indexes from 0, so _1 passes 0 and _3 passes 2.
void Z610Settings::OnAutoLoginChanged_1(int state) { StationAutoLoginChanged(0, state); }
void Z610Settings::OnAutoLoginChanged_2(int state) { StationAutoLoginChanged(1, state); }
void Z610Settings::OnAutoLoginChanged_3(int state) { StationAutoLoginChanged(2, state); }
void Z610Settings::OnKioskModeChanged_1(int state) { StationKioskChanged(0, state); }
void Z610Settings::OnKioskModeChanged_2(int state) { StationKioskChanged(1, state); }
void Z610Settings::OnKioskModeChanged_3(int state) { StationKioskChanged(2, state); }
void Z610Settings::OnKioskBrowse_1() { StationKioskBrowse(0); }
void Z610Settings::OnKioskBrowse_2() { StationKioskBrowse(1); }
void Z610Settings::OnKioskBrowse_3() { StationKioskBrowse(2); }

// The form carries the station, FTP and setup passwords as text. They are wiped once the block is
// written, before the form goes out of scope.
void Z610Settings::WriteSettingsBlock(std::span<std::uint8_t> block) {
    SettingsForm form = FormOfWidgets();
    write_z610_settings(block, form);
    for (StationLogin& station : form.stations) WipeOwnedText(station.password);
    WipeOwnedText(form.ftp_password);
    WipeOwnedText(form.setup_password);
}

// Writes the words last stored by ParseNetworkFields, so on Apply that check has to pass before
// the block is sent. The version argument plays no part for this device.
void Z610Settings::WriteSendWords(std::span<std::uint8_t> block, std::uint32_t) {
    write_network_words(block, z610_layout(), network_);
}
