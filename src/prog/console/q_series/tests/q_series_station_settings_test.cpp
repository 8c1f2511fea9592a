// The station dialog headless against an in-process station API: what it
// shows, what Ok sends (only what changed), the password rules and the
// warning when a setting did not take. Every text buffer the API fills or
// is given must be wiped before it is let go.
#include "console/q_series/q_series_station_settings.h"
#include "console_test_app.h"
#include "q_series_station_standin.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// 0x21 is 33 in decimal, the number seen in the expected calls.
constexpr int kStation = 0x21;
// The dialog fills the password field with sixteen blanks when automatic log-on is set, so neither
// the stored password nor its length can be read from it.
const QString kBlanks(16, QLatin1Char(' '));

// The dialog is declared last and so destroyed first, before the prompt script and the station API
// it points to. Each test may change the API's stored values before it calls Open().
class StationSettings : public testing::Test {
protected:
    // The starting station has num lock (0) and scroll lock (2) on and caps lock (1) off; rotation
    // 2 is shown as 180 degrees. Tests that expect a change measure it against these values.
    void SetUp() override {
        ConsoleTestApp();
        api_.auto_login = true;
        api_.auto_login_user = "alice";
        api_.program = "/usr/bin/xterm";
        api_.keyboard[0] = true;
        api_.keyboard[2] = true;
        api_.rotation = 2;
    }
    // Runs after every test, so each one also checks the wiping. The dialog is destroyed first
    // because buffers let go in its destructor must count too.
    void TearDown() override {
        dialog_.reset();
        EXPECT_TRUE(wipe_watch::Unwiped().empty()) << "a text buffer was let go without a wipe";
    }

    // Clears the call record after Fill(), so the tests see only what happens from then on and not
    // the reads that filled the dialog. The returned form is part of the dialog, so a reference
    // from an earlier Open() is dead after the next one.
    Ui::QSeriesStationSettings& Open() {
        dialog_ = std::make_unique<QSeriesStationSettings>(nullptr, &api_);
        dialog_->Fill(kStation);
        dialog_->show();
        api_.calls.clear();
        return dialog_->Form();
    }
    void PressOk() { dialog_->Form().buttonBox->button(QDialogButtonBox::Ok)->click(); }
    bool Closed() const { return !dialog_->isVisible() && dialog_->result() == QDialog::Accepted; }

    QSeriesStationStandin api_;
    ScriptedPrompt prompt_;
    std::unique_ptr<QSeriesStationSettings> dialog_;
};

TEST_F(StationSettings, ShowsTheStationAndOkUntouchedSendsNothing) {
    // The reference stays good after Ok: closing only hides the dialog, which the fixture still
    // owns, and so the password field can be read at the end of the test.
    Ui::QSeriesStationSettings& ui = Open();
    EXPECT_TRUE(ui.checkBoxAutologinEnabled->isChecked());
    EXPECT_EQ(ui.lineEditUserName->text(), "alice");
    EXPECT_EQ(ui.lineEditUserPassword->text(), kBlanks);
    EXPECT_TRUE(ui.lineEditUserPassword->isEnabled());
    EXPECT_EQ(ui.lineEditUserPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(ui.checkBoxEnableStartProgramAtLogon->isChecked());
    EXPECT_EQ(ui.lineEditProgram->text(), "/usr/bin/xterm");
    EXPECT_TRUE(ui.pushButtonSelectProgram->isEnabled());
    EXPECT_TRUE(ui.checkBoxNumLock->isChecked());
    EXPECT_FALSE(ui.checkBoxCapsLock->isChecked());
    EXPECT_TRUE(ui.checkBoxScrollLock->isChecked());
    EXPECT_TRUE(ui.radioButton180Degrees->isChecked());
    // Shown, but not to be changed here.
    EXPECT_FALSE(ui.groupBoxInitialKeyboard->isEnabled());
    EXPECT_FALSE(ui.groupBoxRotation->isEnabled());
    EXPECT_FALSE(ui.groupBoxMonitorOff->isEnabled());
    EXPECT_EQ(ui.hSliderMonitorOffMinutes->minimum(), 1);
    EXPECT_EQ(ui.hSliderMonitorOffMinutes->maximum(), 120);
    EXPECT_EQ(ui.lineEditUserName->maxLength(), 20);
    EXPECT_EQ(ui.lineEditUserPassword->maxLength(), 127);
    EXPECT_EQ(ui.lineEditProgram->maxLength(), 255);

    PressOk();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(api_.Changes().isEmpty()) << api_.Changes().join("; ").toStdString();
    EXPECT_TRUE(prompt_.boxes.empty());
    // The placeholder, like any password, does not outlive the dialog.
    EXPECT_TRUE(ui.lineEditUserPassword->text().isEmpty());
}

// The stored password is never shown: the first edit of the user name or
// the first focus on the password field empties it, and then a new one is
// required before anything is sent.
TEST_F(StationSettings, FirstUserEditOrPasswordFocusAsksForANewPassword) {
    // Two ways to touch the log-on data, each with the user name that must finally be sent. In the
    // second the name stays "alice", so the new password alone has to count as a change.
    const struct {
        const char* how;
        std::function<void(QSeriesStationSettings&)> touch;
        QString user_sent;
    } cases[] = {
        {"user name edited",
         [](QSeriesStationSettings& dialog) { QTest::keyClick(dialog.Form().lineEditUserName, Qt::Key_2); }, "alice2"},
        {"password focused",
         [](QSeriesStationSettings& dialog) {
             QApplication::setActiveWindow(&dialog);
             dialog.Form().lineEditUserPassword->setFocus();
             // Without an active window the platform may not move the focus.
             if (QApplication::focusWidget() != dialog.Form().lineEditUserPassword)
                 dialog.FocusChanged(nullptr, dialog.Form().lineEditUserPassword);
         },
         "alice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The prompt script is shared by the cases, and a warning left from the first would show
        // up in the second. The API's calls need no clearing here, as Open() does it.
        prompt_.boxes.clear();
        Ui::QSeriesStationSettings& ui = Open();
        // Puts the cursor at the end so that the typed key is appended: "alice" becomes "alice2",
        // not "2alice".
        ui.lineEditUserName->setCursorPosition(ui.lineEditUserName->text().size());
        c.touch(*dialog_);
        EXPECT_TRUE(ui.lineEditUserPassword->text().isEmpty());

        // The placeholder is gone and nothing was typed in its place, so Ok has to refuse, keep
        // the dialog open and send nothing.
        PressOk();
        EXPECT_EQ(prompt_.WarningsOver(dialog_.get()), QStringList{"Please, enter user password."});
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_TRUE(api_.Changes().isEmpty());

        ui.lineEditUserPassword->setText("n3w pass");
        // Only the first time empties the field.
        dialog_->FocusChanged(nullptr, ui.lineEditUserPassword);
        // Backspace and the retyped last character are two more edits that leave the name as it
        // was: "alice2" goes to "alice" and back, "alice" to "alic" and back. The new password
        // must survive both, since the field is emptied only once.
        QTest::keyClick(ui.lineEditUserName, Qt::Key_Backspace);
        QTest::keyClicks(ui.lineEditUserName, c.user_sent.right(1));
        EXPECT_EQ(ui.lineEditUserPassword->text(), "n3w pass");
        PressOk();
        EXPECT_TRUE(Closed());
        EXPECT_EQ(api_.Changes(), QStringList{QString("SetAutoLogin 33 %1/n3w pass").arg(c.user_sent)});
    }
}

TEST_F(StationSettings, UncheckingSendsOnlyTheDisable) {
    Ui::QSeriesStationSettings& ui = Open();
    // Unchecking empties and disables both fields. The empty password must not bring up the
    // request for a new one, because no log-on is to be stored; the disable call alone goes out.
    ui.checkBoxAutologinEnabled->setChecked(false);
    EXPECT_TRUE(ui.lineEditUserName->text().isEmpty());
    EXPECT_TRUE(ui.lineEditUserPassword->text().isEmpty());
    EXPECT_FALSE(ui.lineEditUserName->isEnabled());
    PressOk();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(prompt_.boxes.empty());
    EXPECT_EQ(api_.Changes(), QStringList{"DisableAutoLogin 33"});
}

TEST_F(StationSettings, InvalidUserNameKeepsTheDialogOpen) {
    Ui::QSeriesStationSettings& ui = Open();
    ui.lineEditUserName->setText("bad:name");
    // Set after the name, so a password is present even if changing the name emptied the field.
    // The single box is then about the name and not about a missing password.
    ui.lineEditUserPassword->setText("pw");
    PressOk();
    EXPECT_EQ(prompt_.boxes.size(), 1u);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(api_.Changes().isEmpty());
}

// What the start-program group sends for each way it is left.
TEST_F(StationSettings, StartProgramIsSentOnlyWhenItChanged) {
    // The typed text is trimmed before it is judged. Three blanks become nothing and are refused,
    // and the stored path with blanks around it equals the stored one and sends nothing. With the
    // group unchecked an empty program is sent, which clears the stored one.
    const struct {
        bool checked;
        QString typed;
        QStringList changes;
        QStringList warnings;
    } cases[] = {
        {true, "   ", {}, {"Please select a program to run at logon or disable auto start."}},
        {true, "  /usr/bin/xterm ", {}, {}},
        {true, "/opt/tool/run", {"SetOneProgramRunning 33 /opt/tool/run|"}, {}},
        {false, "/usr/bin/xterm", {"SetOneProgramRunning 33 |"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompt_.boxes.clear();
        Ui::QSeriesStationSettings& ui = Open();
        ui.checkBoxEnableStartProgramAtLogon->setChecked(c.checked);
        EXPECT_EQ(ui.lineEditProgram->isEnabled(), c.checked);
        EXPECT_EQ(ui.pushButtonSelectProgram->isEnabled(), c.checked);
        // Typed after the check box is set, so in the last case the field holds the stored path
        // again. The empty program is still sent, which shows that the check box decides and not
        // the text.
        ui.lineEditProgram->setText(c.typed);
        PressOk();
        EXPECT_EQ(prompt_.WarningsOver(dialog_.get()), c.warnings);
        // The dialog stays open exactly when there was a warning; in the other cases Ok closes it.
        EXPECT_EQ(dialog_->isVisible(), !c.warnings.isEmpty());
        EXPECT_EQ(api_.Changes(), c.changes);
    }
}

TEST_F(StationSettings, NoProgramStoredLeavesTheGroupOffAndBrowseFillsIt) {
    api_.program = "x";  // one unit holds no program
    Ui::QSeriesStationSettings& ui = Open();
    EXPECT_FALSE(ui.checkBoxEnableStartProgramAtLogon->isChecked());
    EXPECT_TRUE(ui.lineEditProgram->text().isEmpty());
    EXPECT_FALSE(ui.pushButtonSelectProgram->isEnabled());

    // Turning the group on enables the browse button, which the click below needs: Qt ignores
    // click() on a disabled button.
    ui.checkBoxEnableStartProgramAtLogon->setChecked(true);
    prompt_.file_name = "/usr/bin/top";
    ui.pushButtonSelectProgram->click();
    ASSERT_EQ(prompt_.file_requests.size(), 1u);
    // The program field is still empty at this point, and the file dialog then starts in the home
    // folder.
    EXPECT_EQ(prompt_.file_requests[0].folder, QDir::homePath());
    EXPECT_EQ(prompt_.file_requests[0].parent, dialog_.get());
    EXPECT_EQ(ui.lineEditProgram->text(), "/usr/bin/top");
    // A cancelled file dialog keeps what was there.
    prompt_.file_name.clear();
    ui.pushButtonSelectProgram->click();
    EXPECT_EQ(ui.lineEditProgram->text(), "/usr/bin/top");
    PressOk();
    EXPECT_EQ(api_.Changes(), QStringList{"SetOneProgramRunning 33 /usr/bin/top|"});
}

TEST_F(StationSettings, KeyboardChangeSendsTheThreeStates) {
    Ui::QSeriesStationSettings& ui = Open();
    // The keyboard group is disabled for the user, but setChecked() works on a disabled box, so
    // the test can still reach the sending code. The stored 1, 0, 1 becomes 1, 1, 1, and all three
    // states go out although only one changed.
    ui.checkBoxCapsLock->setChecked(true);
    PressOk();
    EXPECT_EQ(api_.Changes(), QStringList{"SetInitialKeyboard 33 111"});
}

TEST_F(StationSettings, FailedSettingsAreNamedOnceAndTheDialogCloses) {
    // The first and the last of the three set calls fail. The calls expected below show that a
    // failure does not stop the ones after it.
    api_.failing = QStringList{"DisableAutoLogin", "SetInitialKeyboard"};
    Ui::QSeriesStationSettings& ui = Open();
    ui.checkBoxAutologinEnabled->setChecked(false);
    // Num lock goes off while scroll lock stays on, so the states sent are 0, 0, 1.
    ui.checkBoxNumLock->setChecked(false);
    ui.lineEditProgram->setText("/opt/other");
    PressOk();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(api_.Changes(),
              (QStringList{"DisableAutoLogin 33", "SetOneProgramRunning 33 /opt/other|", "SetInitialKeyboard 33 001"}));
    // Both failures share one warning. It names them but not the start program, whose call
    // succeeded, and the dialog closes all the same.
    const QStringList warnings = prompt_.WarningsOver(dialog_.get());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("automatic log-on")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("initial keyboard state")) << warnings[0].toStdString();
    EXPECT_FALSE(warnings[0].contains("start program")) << warnings[0].toStdString();
}

TEST_F(StationSettings, UnreachableDaemonShowsNothingSet) {
    // Every read named here fails, so the dialog has nothing to show. Failing this one rotation
    // read is enough to leave all four rotation buttons unchecked.
    api_.failing =
        QStringList{"GetAutoLogin", "GetOneProgramRunning", "GetInitialKeyboard", "GetDisplay90DegreesRightRotation"};
    Ui::QSeriesStationSettings& ui = Open();
    EXPECT_FALSE(ui.checkBoxAutologinEnabled->isChecked());
    EXPECT_FALSE(ui.lineEditUserName->isEnabled());
    EXPECT_FALSE(ui.lineEditUserPassword->isEnabled());
    EXPECT_FALSE(ui.checkBoxEnableStartProgramAtLogon->isChecked());
    for (const QCheckBox* box : {ui.checkBoxNumLock, ui.checkBoxCapsLock, ui.checkBoxScrollLock})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    for (const QRadioButton* button :
         {ui.radioButton0Degrees, ui.radioButton90Degrees, ui.radioButton180Degrees, ui.radioButton270Degrees})
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    // The empty state must count as unchanged. Otherwise a plain Ok after a failed read would
    // overwrite settings the user never saw.
    PressOk();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(api_.Changes().isEmpty());
}

TEST_F(StationSettings, CancelWipesTheTypedPassword) {
    Ui::QSeriesStationSettings& ui = Open();
    // The first edit of the name empties the password field, so it comes before the password is
    // set; the text below is then still there when Cancel is clicked.
    QTest::keyClick(ui.lineEditUserName, Qt::Key_X);
    ui.lineEditUserPassword->setText("typed secret");
    // QDialog's reject() ends in done(), which the dialog overrides, so Cancel empties the
    // password field just as Ok does.
    ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_TRUE(ui.lineEditUserPassword->text().isEmpty());
    EXPECT_TRUE(api_.Changes().isEmpty());
}

TEST_F(StationSettings, MonitorOffLabelFollowsTheSlider) {
    Ui::QSeriesStationSettings& ui = Open();
    // The slider's group is disabled, which stops the user but not setValue(), so the label can be
    // tested from code.
    ui.hSliderMonitorOffMinutes->setValue(15);
    EXPECT_EQ(ui.labelMonitorOffMinutes->text(), "15 minutes");
    ui.checkBoxMonitorOffNever->setChecked(true);
    // isEnabled() would be false in both states because the whole group is disabled. isEnabledTo()
    // leaves the group's own state out and so shows what the check box did to the slider.
    EXPECT_FALSE(ui.hSliderMonitorOffMinutes->isEnabledTo(ui.groupBoxMonitorOff));
    ui.checkBoxMonitorOffNever->setChecked(false);
    EXPECT_TRUE(ui.hSliderMonitorOffMinutes->isEnabledTo(ui.groupBoxMonitorOff));
    // The slider and the check box were both moved, yet nothing is sent: monitor-off values are
    // not stored from this dialog.
    PressOk();
    EXPECT_TRUE(api_.Changes().isEmpty());
}

}  // namespace
