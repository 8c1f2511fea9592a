/*
 * Edits the log-on, start program, keyboard and rotation settings of one station. Fill has to come
 * first: it stores the station, reads each setting and remembers the loaded values. The slots then
 * keep the fields consistent and mark a touched log-on, and ButtonOkClicked checks the input
 * before ApplyChanges sends what differs from the loaded state. The stored password is not shown:
 * a placeholder fills the field until the user turns to it, and the field is wiped when the dialog
 * closes.
 */
#include "console/q_series/q_series_station_settings.h"

#include "console/core/console_prompt.h"
#include "console/core/console_routines.h"
#include "console/core/password_wipe.h"
#include "hvapi/station_api.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace {

// Shown instead of the stored password, which is never read back.
const QString kPasswordPlaceholder(16, QLatin1Char(' '));

// The length comes from Count() and not from a terminator, so exactly that many UTF-16 units are
// taken.
QString TextOfWide(const WideBuffer& buffer) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.Data()), static_cast<int>(buffer.Count()));
}

// size() counts UTF-16 units without a terminator: "abc" gives 3, and a character outside the
// basic plane counts as 2. An empty text gives a count of 0.
WideBuffer WideOfText(const QString& text) {
    return WideBuffer(reinterpret_cast<const uint16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

}  // namespace

QSeriesStationSettings::QSeriesStationSettings(QWidget* parent, IHvStationApi* station_api)
    : QDialog(parent), station_api_(station_api) {
    ui_.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    LoadConsoleImages();
    ui_.pushButtonSelectProgram->setIcon(QIcon(":/images/fileopen.png"));

    connect(ui_.checkBoxAutologinEnabled, &QCheckBox::stateChanged, this, &QSeriesStationSettings::ToggleAutologin);
    // textEdited fires for typing only. With textChanged, the setText in Fill would already clear
    // the placeholder.
    connect(ui_.lineEditUserName, &QLineEdit::textEdited, this, &QSeriesStationSettings::UserNameEdited);
    connect(ui_.checkBoxMonitorOffNever, &QCheckBox::stateChanged, this,
            &QSeriesStationSettings::ToggleMonitorOffNever);
    connect(ui_.hSliderMonitorOffMinutes, &QSlider::valueChanged, this,
            &QSeriesStationSettings::SliderMonitorOffMinutesChanged);
    connect(ui_.checkBoxEnableStartProgramAtLogon, &QCheckBox::stateChanged, this,
            &QSeriesStationSettings::ToggleStartProgramAtLogon);
    connect(ui_.pushButtonSelectProgram, &QPushButton::clicked, this,
            &QSeriesStationSettings::ButtonSelectProgramClicked);
    connect(ui_.buttonBox, &QDialogButtonBox::accepted, this, &QSeriesStationSettings::ButtonOkClicked);
    connect(ui_.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This signal reports focus changes in the whole application, so the slot has to filter for
    // its own field.
    connect(qApp, &QApplication::focusChanged, this, &QSeriesStationSettings::FocusChanged);
}

QSeriesStationSettings::~QSeriesStationSettings() {
    // The focus leaves this dialog's fields while its base classes take them
    // apart; no slot of this class may run by then.
    disconnect(qApp, &QApplication::focusChanged, this, &QSeriesStationSettings::FocusChanged);
    // done() wipes the field as well, but a dialog can be destroyed without passing through it.
    WipeLineEdit(ui_.lineEditUserPassword);
}

void QSeriesStationSettings::Fill(int station) {
    station_ = station;
    uint32_t id = static_cast<uint32_t>(station);

    bool logon_enabled = false;
    QString user;
    {
        WideBuffer user_buffer;
        // A failed call counts as automatic log-on switched off, whatever it left in
        // `logon_enabled`.
        if (station_api_->GetAutoLogin(&id, &logon_enabled, &user_buffer) >= 0)
            user = TextOfWide(user_buffer);
        else
            logon_enabled = false;
    }
    // The box signals only a real change. If the station shown before had the same state,
    // ToggleAutologin does not run, so the code below sets the fields itself.
    ui_.checkBoxAutologinEnabled->setChecked(logon_enabled);
    if (logon_enabled) {
        ui_.lineEditUserName->setText(user);
        // The sixteen spaces also make the field count as filled when OK checks for an empty
        // password.
        ui_.lineEditUserPassword->setText(kPasswordPlaceholder);
        ui_.lineEditUserName->setEnabled(true);
        ui_.lineEditUserPassword->setEnabled(true);
    } else {
        ui_.lineEditUserName->clear();
        WipeLineEdit(ui_.lineEditUserPassword);
        ui_.lineEditUserName->setEnabled(false);
        ui_.lineEditUserPassword->setEnabled(false);
    }

    // Stays empty if the call fails, which then reads as a station without a start program.
    program_.clear();
    {
        WideBuffer program, folder;
        // One unit or none holds no program.
        if (station_api_->GetOneProgramRunning(&id, &program, &folder) >= 0 && program.Count() > 1)
            program_ = TextOfWide(program);
    }
    const bool has_program = !program_.isEmpty();
    ui_.lineEditProgram->setText(program_);
    ui_.checkBoxEnableStartProgramAtLogon->setChecked(has_program);
    ui_.lineEditProgram->setEnabled(has_program);
    ui_.pushButtonSelectProgram->setEnabled(has_program);

    bool num = false, caps = false, scroll = false;
    // The call may have written some of the values before it failed, so all three are reset.
    if (station_api_->GetInitialKeyboard(&id, &num, &caps, &scroll) < 0) num = caps = scroll = false;
    num_lock_ = num;
    caps_lock_ = caps;
    scroll_lock_ = scroll;
    ui_.checkBoxNumLock->setChecked(num_lock_);
    ui_.checkBoxCapsLock->setChecked(caps_lock_);
    ui_.checkBoxScrollLock->setChecked(scroll_lock_);

    rotation_ = 0;
    // Unchecking one of an exclusive group needs the group let go first.
    for (QRadioButton* button :
         {ui_.radioButton0Degrees, ui_.radioButton90Degrees, ui_.radioButton180Degrees, ui_.radioButton270Degrees}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    ui_.groupBoxRotation->setEnabled(false);
    ui_.groupBoxInitialKeyboard->setEnabled(false);
    int32_t rotation = 0;
    if (station_api_->GetDisplay90DegreesRightRotation(&id, &rotation) >= 0) {
        // Rotation counts quarter turns: 2 is 180 degrees. A value outside 1 to 3, such as 4, is
        // remembered as 0 and selects the 0 degrees button, so rotation_ and the buttons agree.
        rotation_ = rotation >= 1 && rotation <= 3 ? rotation : 0;
        switch (rotation) {
        case 1: ui_.radioButton90Degrees->setChecked(true); break;
        case 2: ui_.radioButton180Degrees->setChecked(true); break;
        case 3: ui_.radioButton270Degrees->setChecked(true); break;
        default: ui_.radioButton0Degrees->setChecked(true); break;
        }
    }
    ui_.groupBoxMonitorOff->setEnabled(false);

    // The setChecked calls above can raise these flags through the slots, so they are reset last.
    // If logon_changed_ stayed set, OK would send the placeholder spaces as the password.
    logon_changed_ = false;
    password_cleared_ = false;
    monitor_off_changed_ = false;
}

// Switching off drops both name and password, so switching on again requires entering both anew.
void QSeriesStationSettings::ToggleAutologin(int state) {
    if (state == Qt::Checked) {
        ui_.lineEditUserName->setEnabled(true);
        ui_.lineEditUserPassword->setEnabled(true);
    } else if (state == Qt::Unchecked) {
        ui_.lineEditUserName->clear();
        WipeLineEdit(ui_.lineEditUserPassword);
        ui_.lineEditUserName->setEnabled(false);
        ui_.lineEditUserPassword->setEnabled(false);
    }
    logon_changed_ = true;
}

void QSeriesStationSettings::UserNameEdited(const QString&) { ClearPasswordOnce(); }

void QSeriesStationSettings::ToggleMonitorOffNever(int state) {
    if (state == Qt::Checked) {
        ui_.hSliderMonitorOffMinutes->setEnabled(false);
        ui_.labelMonitorOffMinutes->setEnabled(false);
    } else if (state == Qt::Unchecked) {
        ui_.hSliderMonitorOffMinutes->setEnabled(true);
        ui_.labelMonitorOffMinutes->setEnabled(true);
        // The slider's value need not have changed, so no slider signal would bring the label up
        // to date here.
        ui_.labelMonitorOffMinutes->setText(tr("%1 minutes").arg(ui_.hSliderMonitorOffMinutes->value()));
    }
    monitor_off_changed_ = true;
}

void QSeriesStationSettings::SliderMonitorOffMinutesChanged(int) {
    ui_.labelMonitorOffMinutes->setText(tr("%1 minutes").arg(ui_.hSliderMonitorOffMinutes->value()));
    monitor_off_changed_ = true;
}

// Reacts however the focus arrives, by mouse, by Tab or by setFocus. `now` is null when the focus
// leaves the application, which matches no field.
void QSeriesStationSettings::FocusChanged(QWidget*, QWidget* now) {
    if (now == ui_.lineEditUserPassword) ClearPasswordOnce();
}

// Runs once per Fill. The first edit of the name or the first visit to the password field removes
// the placeholder; later visits must keep what was typed. If the password is typed first and the
// name changed afterwards, the new password survives.
void QSeriesStationSettings::ClearPasswordOnce() {
    if (password_cleared_) return;
    WipeLineEdit(ui_.lineEditUserPassword);
    logon_changed_ = true;
    password_cleared_ = true;
}

// The program text is kept while the box is unchecked, so checking it again brings the path back.
void QSeriesStationSettings::ToggleStartProgramAtLogon(int state) {
    if (state == Qt::PartiallyChecked) return;
    const bool checked = state == Qt::Checked;
    ui_.lineEditProgram->setEnabled(checked);
    ui_.pushButtonSelectProgram->setEnabled(checked);
}

void QSeriesStationSettings::ButtonSelectProgramClicked() {
    const QString file = ConsoleBox::GetOpenFileName(this, QString(), QDir::homePath(), QString());
    // Cancelling the file dialog gives an empty name, and the program entered before is kept.
    if (!file.isEmpty()) ui_.lineEditProgram->setText(file);
}

void QSeriesStationSettings::ButtonOkClicked() {
    const QString user = ui_.lineEditUserName->text().trimmed();
    const QString program = ui_.lineEditProgram->text().trimmed();

    // All checks come before the first call to the station, so refused input changes nothing and
    // leaves the dialog open.
    if (ui_.checkBoxAutologinEnabled->isChecked()) {
        if (!IsValidUserName(user)) {
            ui_.lineEditUserName->setFocus();
            return;
        }
        // Reaches this point empty once the placeholder was cleared and nothing was typed. An
        // untouched placeholder passes, but is not sent either, since logon_changed_ is then still
        // false.
        if (ui_.lineEditUserPassword->text().isEmpty()) {
            ConsoleBox::Warning(this, tr("Please, enter user password."));
            ui_.lineEditUserPassword->setFocus();
            return;
        }
    }
    if (ui_.checkBoxEnableStartProgramAtLogon->isChecked() && program.isEmpty()) {
        ConsoleBox::Warning(this, tr("Please select a program to run at logon or disable auto start."));
        return;
    }

    const QStringList failed = ApplyChanges(user, program);
    // The dialog closes either way; what did not take is said once.
    if (!failed.isEmpty())
        ConsoleBox::Warning(this, tr("These station settings could not be changed: %1.").arg(failed.join(", ")));
    done(QDialog::Accepted);
}

// Sends each group of settings on its own and goes on after a failure, so one refused setting does
// not hold back the rest. Returns the names of those that failed, empty if none did;
// ButtonOkClicked joins them into one message.
QStringList QSeriesStationSettings::ApplyChanges(const QString& user, const QString& program) {
    uint32_t id = static_cast<uint32_t>(station_);
    QStringList failed;

    if (logon_changed_) {
        ApiResult result;
        if (ui_.checkBoxAutologinEnabled->isChecked()) {
            QString password = ui_.lineEditUserPassword->text();
            WideBuffer user_buffer = WideOfText(user);
            WideBuffer password_buffer = WideOfText(password);
            // Has to follow the line that builds password_buffer from this text. The copy in the
            // input field is wiped later, in done().
            WipeOwnedText(password);
            result = station_api_->SetAutoLogin(&id, &user_buffer, &password_buffer);
        } else {
            result = station_api_->DisableAutoLogin(&id);
        }
        if (result < 0) failed << tr("automatic log-on");
    }

    const bool start_program = ui_.checkBoxEnableStartProgramAtLogon->isChecked();
    // With "a" loaded, "b" in the field sends "b", and an unchecked box sends an empty text to
    // remove the program. If none was loaded and the box is unchecked, nothing is sent.
    if ((start_program && program != program_) || (!start_program && !program_.isEmpty())) {
        WideBuffer program_buffer = WideOfText(start_program ? program : QString());
        WideBuffer folder;
        if (station_api_->SetOneProgramRunning(&id, &program_buffer, &folder) < 0) failed << tr("start program");
    }

    const bool num = ui_.checkBoxNumLock->isChecked();
    const bool caps = ui_.checkBoxCapsLock->isChecked();
    const bool scroll = ui_.checkBoxScrollLock->isChecked();
    // One changed lock key sends all three, since the call takes them together.
    if (num != num_lock_ || caps != caps_lock_ || scroll != scroll_lock_) {
        if (station_api_->SetInitialKeyboard(&id, num, caps, scroll) < 0) failed << tr("initial keyboard state");
    }

    if (ui_.groupBoxRotation->isEnabled()) {
        int rotation = 0;
        if (ui_.radioButton90Degrees->isChecked())
            rotation = 1;
        else if (ui_.radioButton180Degrees->isChecked())
            rotation = 2;
        else if (ui_.radioButton270Degrees->isChecked())
            rotation = 3;
        if (rotation != rotation_ && station_api_->SetDisplay90DegreesRightRotation(&id, rotation) < 0)
            failed << tr("display rotation");
    }
    return failed;
}

// OK and Cancel both end here, so the password does not stay in the field of a closed dialog.
void QSeriesStationSettings::done(int result) {
    WipeLineEdit(ui_.lineEditUserPassword);
    QDialog::done(result);
}
