// The system settings page headless against in-process stand-ins of the
// station and system APIs: what it shows for what the daemon holds, which
// rows it disables or hides when a read fails, and what Apply writes.
#include "console/system_settings/system_settings_view.h"
#include "console/core/hv_custom_event.h"
#include "console/system_settings/system_settings_view_password.h"
#include "console_test_app.h"
#include "system_settings_standins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>

namespace {

using Form = Ui::SystemSettingsForm;

class SystemSettingsViewTest : public ::testing::Test {
protected:
    // Runs before Page() can build the page, because Qt refuses to create a widget without an
    // application object.
    void SetUp() override { ConsoleTestApp(); }

    // Builds the page on the first call and returns the same one afterwards, so p_series counts on
    // that first call alone. A test that wants false must call Page(false) before Load() or ui(),
    // which would otherwise build it with true.
    SystemSettingsView& Page(bool p_series = true) {
        if (!page_)
            page_ = std::make_unique<SystemSettingsView>(
                nullptr, SystemSettingsServices{&system, &station, true, true, p_series});
        return *page_;
    }
    Form& ui() { return Page().Form(); }
    void Load() {
        QEvent shown(CommandEventType(ConsoleCommand::kPageShown));
        QCoreApplication::sendEvent(&Page(), &shown);
    }
    // Apply answered Yes.
    void Apply() {
        // The answer has to be queued before the click: click() runs the handler at once, and the
        // question is asked inside it.
        prompt.answers.push_back(QMessageBox::Yes);
        ui().pushButtonApply->click();
    }
    // Shown unless hidden itself; the tabs are not on screen.
    static bool Shown(const QWidget* widget) { return !widget->isHidden(); }

    StationApiStandin station;
    SystemApiStandin system;
    ScriptedPrompt prompt;
    std::unique_ptr<SystemSettingsView> page_;
};

TEST_F(SystemSettingsViewTest, FileWithoutTheKeysShowsTheDefaultViewAndWritesNothing) {
    Load();
    EXPECT_EQ(ui().spinBoxDelayUntilShutdown->value(), 0);
    EXPECT_EQ(ui().spinBoxDisconnectSessionCleanupTimeout->value(), 0);
    EXPECT_EQ(ui().comboBoxSendMessagePolicy->currentText(), "Disabled");
    // The stored property is a disable flag, so a missing key means wallpapers are on. It is the
    // one box that starts checked here.
    EXPECT_TRUE(ui().checkBoxDisplayDesktopWallpapers->isChecked());
    for (QCheckBox* box :
         {ui().checkBoxStartConsoleFromTray, ui().checkBoxDisplayLastUserName,
          ui().checkBoxAskUserPermissionToViewSession, ui().checkBoxVideoStreamingSupport, ui().checkBoxAccelerateFlash,
          ui().checkBoxAdaptiveCompression, ui().checkBoxUsbSupport, ui().checkBoxAccessToAttachedUsbDevices,
          ui().checkBoxMainStationAutoLogon, ui().checkBoxEnableRemoteConsole})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // A missing quality shows as 5, the bottom of the slider's range, not as 0. That difference
    // must not count as a change, as the disabled Apply button below confirms.
    EXPECT_EQ(ui().sliderJpgCompression->value(), 5);
    EXPECT_EQ(ui().labelComputerName->text(), "hvhost");
    // One of each unit is 86400 + 3600 + 60 + 1 = 90061 seconds. The unit words stay plural even
    // for one.
    EXPECT_EQ(ui().labelSystemUpTime->text(), "1 days, 1 hours, 1 minutes, 1 seconds");
    EXPECT_FALSE(ui().pushButtonApply->isEnabled());

    // With nothing changed, leaving the page must not even ask: no box is recorded, not just no
    // write.
    Page().ApplyIfChanged();
    EXPECT_TRUE(prompt.boxes.empty());
    EXPECT_TRUE(station.writes.empty());
    EXPECT_TRUE(system.autoLogonCalls.empty());
    EXPECT_TRUE(system.systemPropertyWrites.empty());
}

// Each row: what korrel.conf holds, what the administrator changes, what
// Apply writes in order. After a successful Apply nothing differs any more.
struct ApplyCase {
    // Becomes the last part of the test name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // Keyed by group and property number: {{2, 6}, 150} stores 150 under property 6 of group 2. A
    // key left out is one the file does not hold.
    std::map<PropertyKey, uint32_t> stored;
    // Optional check between loading and editing; nullptr skips it.
    std::function<void(Form&)> check_shown;
    // Must leave Apply enabled, since the test stops there otherwise. It gets the page as well,
    // for cases that call a slot directly.
    std::function<void(SystemSettingsView&, Form&)> edit;
    // Group, property and value of the expected writes. The vectors are compared whole, so an
    // extra write or a different order fails the case.
    std::vector<PropertyWrite> written;
};

// Names the case in test listings instead of printing its bytes.
void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

class SystemSettingsApplyTest : public SystemSettingsViewTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(SystemSettingsApplyTest, WritesOnlyWhatChanged) {
    const ApplyCase& row = GetParam();
    // Must precede Load(), which is when the page reads the values.
    station.values = row.stored;
    Load();
    // Calling an empty std::function throws, so rows without a check have to be skipped.
    if (row.check_shown) row.check_shown(ui());
    row.edit(Page(), ui());
    // Clicking a disabled button does nothing, so going on would only bury the real cause under
    // later failures.
    ASSERT_TRUE(ui().pushButtonApply->isEnabled());
    Apply();
    EXPECT_EQ(station.writes, row.written);
    EXPECT_FALSE(ui().pushButtonApply->isEnabled());
    // A failed write would add a warning after the question, so a count of one also shows that
    // nothing was reported as failed.
    EXPECT_EQ(prompt.boxes.size(), 1u) << "only the question";
}

// The array is built before main() runs, when no application object exists. Widgets may therefore
// be touched only inside the lambdas, which run in the test body. In the first row the policy 7
// has no entry in the list (0 to 2), so Disabled is shown, yet writing another property leaves the
// stored 7 alone.
const ApplyCase kApplyCases[] = {
    {"PolicySevenShowsDisabledAndIsNotRewritten",
     {{{2, 2}, 7}},
     [](Form& f) { EXPECT_EQ(f.comboBoxSendMessagePolicy->currentText(), "Disabled"); },
     [](SystemSettingsView&, Form& f) { f.checkBoxStartConsoleFromTray->setChecked(true); },
     {{2, 3, 1}}},
    {"PolicyChosenIsWrittenAsItsIndex",
     {{{2, 2}, 7}},
     nullptr,
     [](SystemSettingsView&, Form& f) { f.comboBoxSendMessagePolicy->setCurrentIndex(2); },
     {{2, 2, 2}}},
    {"TimeoutInSecondsShowsWholeMinutesAndWritesSeconds",
     {{{2, 6}, 150}},
     [](Form& f) { EXPECT_EQ(f.spinBoxDisconnectSessionCleanupTimeout->value(), 2); },
     [](SystemSettingsView&, Form& f) { f.spinBoxDisconnectSessionCleanupTimeout->setValue(3); },
     {{2, 6, 180}}},
    {"DelayAboveTheLimitShowsTheLimitAndWritesIt",
     {{{2, 1}, 1000}},
     [](Form& f) {
         // The stored 1000 is shown as 900. The edit step calls the slot by hand because
         // setValue(900) would emit no signal on a spin box that already holds 900.
         EXPECT_EQ(f.spinBoxDelayUntilShutdown->value(), 900);
         // Capping the value while loading does not count as a change. The difference between 900
         // and 1000 comes into play when the change slot runs.
         EXPECT_FALSE(f.pushButtonApply->isEnabled());
     },
     [](SystemSettingsView& page, Form&) { page.SpinBoxChanged(0); },
     {{2, 1, 900}}},
    {"QualityAboveTheLimitCountsWhileStreamingIsOn",
     {{{3, 1}, 1}, {{3, 3}, 100}},
     [](Form& f) { EXPECT_EQ(f.sliderJpgCompression->value(), 95); },
     [](SystemSettingsView& page, Form&) { page.SpinBoxChanged(0); },
     {{3, 3, 95}}},
    {"UncheckingWallpapersWritesDisableOne",
     {},
     nullptr,
     [](SystemSettingsView&, Form& f) { f.checkBoxDisplayDesktopWallpapers->setChecked(false); },
     {{2, 7, 1}}},
    {"CheckingWallpapersWritesDisableZero",
     {{{2, 7}, 1}},
     [](Form& f) { EXPECT_FALSE(f.checkBoxDisplayDesktopWallpapers->isChecked()); },
     [](SystemSettingsView&, Form& f) { f.checkBoxDisplayDesktopWallpapers->setChecked(true); },
     {{2, 7, 0}}},
    {"UncheckingAdaptiveCompressionWritesItThenTheQuality",
     {{{3, 1}, 1}, {{3, 4}, 1}, {{3, 3}, 60}},
     [](Form& f) {
         // With streaming and adaptive compression both on, the fixed quality has no use, so the
         // slider and its percentage are greyed out.
         EXPECT_FALSE(f.sliderJpgCompression->isEnabled());
         EXPECT_FALSE(f.labelPercent->isEnabled());
     },
     [](SystemSettingsView&, Form& f) {
         // Makes the quality count again. The expected writes put the switch (3, 4) ahead of the
         // quality (3, 3), although both are edited before one Apply.
         f.checkBoxAdaptiveCompression->setChecked(false);
         EXPECT_TRUE(f.sliderJpgCompression->isEnabled());
         f.sliderJpgCompression->setValue(40);
         EXPECT_EQ(f.labelPercent->text(), "40 %");
     },
     {{3, 4, 0}, {3, 3, 40}}},
    {"CheckingAdaptiveCompressionNeverWritesTheQuality",
     {{{3, 1}, 1}, {{3, 3}, 60}},
     nullptr,
     [](SystemSettingsView&, Form& f) {
         // The quality is moved from 60 to 30 first, and then adaptive compression is turned on.
         // The expected list holds the switch alone, so the 30 is dropped.
         f.sliderJpgCompression->setValue(30);
         f.checkBoxAdaptiveCompression->setChecked(true);
         EXPECT_FALSE(f.sliderJpgCompression->isEnabled());
     },
     {{3, 4, 1}}},
    {"StreamingOffDisablesItsDependantsAndIsWritten",
     {{{3, 1}, 1}},
     [](Form& f) { EXPECT_TRUE(f.checkBoxAccelerateFlash->isEnabled()); },
     [](SystemSettingsView&, Form& f) {
         // Turning streaming off greys out the widgets that depend on it. The slider shows 5 while
         // no quality is stored, and that is not written either.
         f.checkBoxVideoStreamingSupport->setChecked(false);
         for (QWidget* w : std::initializer_list<QWidget*>{f.checkBoxAccelerateFlash, f.labelAccelerateFlash,
                                                           f.checkBoxAdaptiveCompression, f.labelJpgCompressionRatio,
                                                           f.sliderJpgCompression, f.labelPercent})
             EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
     },
     {{3, 1, 0}}},
    {"UsbSupportChangeNamesWhenItTakesEffect",
     {},
     nullptr,
     [](SystemSettingsView&, Form& f) {
         // The title changes as soon as the box is ticked, before Apply. The writes then come as
         // property 9 followed by property 4.
         f.checkBoxUsbSupport->setChecked(true);
         EXPECT_TRUE(f.groupBoxUsbSupport->title().contains("after stations relogin"));
         f.checkBoxAccessToAttachedUsbDevices->setChecked(true);
     },
     {{2, 9, 1}, {2, 4, 1}}},
};

// The generator replaces the numeric suffix with the row's name, so a single row can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(EdgeCases, SystemSettingsApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two kinds of read failure are told apart: kApiListUnavailable leaves the row visible but
// disabled, and kApiFailed hides it along with its label. Three loads of one page then show that a
// row's state follows the latest read.
TEST_F(SystemSettingsViewTest, UnknownSettingsAreDisabledAndAnUnreachableDaemonHidesTheRows) {
    station.readResults[{2, 6}] = kApiListUnavailable;
    station.readResults[{2, 8}] = kApiFailed;
    Load();
    EXPECT_TRUE(Shown(ui().spinBoxDisconnectSessionCleanupTimeout));
    EXPECT_FALSE(ui().spinBoxDisconnectSessionCleanupTimeout->isEnabled());
    EXPECT_FALSE(Shown(ui().checkBoxDisplayLastUserName));
    EXPECT_FALSE(Shown(ui().labelDisplayLastUserName));
    // Group 5 is unknown to the daemon: hidden, never written.
    EXPECT_FALSE(Shown(ui().checkBoxAskUserPermissionToViewSession));
    EXPECT_FALSE(Shown(ui().labelAskUserPermissionToViewSession));
    // A failed read affects its own row, so a neighbour that was read without error stays visible.
    EXPECT_TRUE(Shown(ui().checkBoxStartConsoleFromTray));

    // Drops the results set for single keys, so that the general failure below applies to them
    // too.
    station.readResults.clear();
    station.allReads = kApiFailed;
    system.systemInfoResult = kApiFailed;
    system.getAutoLogonResult = kApiFailed;
    Load();
    // The list type is spelled out because the pointers have different widget types, from which
    // the compiler could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui().labelMyComputerName, ui().labelComputerName, ui().labelMySystemUpTime, ui().groupBoxAutoLogon,
             ui().spinBoxDisconnectSessionCleanupTimeout, ui().comboBoxSendMessagePolicy,
             ui().checkBoxStartConsoleFromTray, ui().checkBoxDisplayDesktopWallpapers, ui().checkBoxDisplayLastUserName,
             ui().spinBoxDelayUntilShutdown, ui().labelDelayUntilShutdown, ui().checkBoxVideoStreamingSupport,
             ui().checkBoxAccelerateFlash, ui().sliderJpgCompression, ui().checkBoxAdaptiveCompression,
             ui().checkBoxUsbSupport, ui().checkBoxAccessToAttachedUsbDevices})
        EXPECT_FALSE(Shown(w)) << w->objectName().toStdString();
    // The caption is hidden but the value label is not, so this label is left out of the list
    // above.
    EXPECT_TRUE(Shown(ui().labelSystemUpTime));
    EXPECT_FALSE(ui().checkBoxEnableRemoteConsole->isChecked());
    EXPECT_TRUE(ui().lineEditRemoteConsolePassword->text().isEmpty());
    EXPECT_FALSE(ui().lineEditRemoteConsolePassword->isEnabled());
    // What could not be read is never written.
    Page().ApplyIfChanged();
    EXPECT_TRUE(station.writes.empty());

    // With the failure lifted, the next load must bring the hidden rows back. Without that, one
    // outage would leave them hidden for as long as the page exists.
    station.allReads.reset();
    system.systemInfoResult = kApiOk;
    system.getAutoLogonResult = kApiOk;
    Load();
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui().labelMyComputerName, ui().groupBoxAutoLogon, ui().spinBoxDisconnectSessionCleanupTimeout,
             ui().checkBoxDisplayLastUserName, ui().sliderJpgCompression, ui().checkBoxUsbSupport})
        EXPECT_TRUE(Shown(w)) << w->objectName().toStdString();
}

TEST_F(SystemSettingsViewTest, ApplyIsHiddenOnTheProfilesTabOnly) {
    // Not loaded: a load against a server without performance profiles
    // removes their tab.
    Page();
    // The page starts on tab 0, and the tab widget signals only a real change of index, so the
    // loop begins with 1. Ending on 0 checks that Apply returns after being hidden on 2.
    for (int index : {1, 2, 0}) {
        ui().tabSettings->setCurrentIndex(index);
        EXPECT_EQ(Shown(ui().pushButtonApply), index != 2) << index;
    }
}

TEST_F(SystemSettingsViewTest, WithoutPSeriesTheSeriesTabIsAbsentAndItsWidgetsStillLoad) {
    station.values[{2, 9}] = 1;
    // Must be the first use of the page: Load() or ui() would build it with the series tab.
    Page(false);
    Load();
    // Common and Performance Profiles remain. The index used on the next line depends on this
    // count.
    ASSERT_EQ(ui().tabSettings->count(), 2);
    EXPECT_EQ(ui().tabSettings->widget(1), ui().widgetPerformanceProfiles);
    ui().tabSettings->setCurrentIndex(1);
    // The profiles tab has moved up to index 1 here, and Apply is expected to stay visible on it,
    // unlike at index 2 of the full page.
    EXPECT_TRUE(Shown(ui().pushButtonApply));
    EXPECT_TRUE(ui().checkBoxUsbSupport->isChecked());
    // The box sits on a page that is in no tab, yet it still takes part in change detection and is
    // written by Apply.
    ui().checkBoxUsbSupport->setChecked(false);
    Apply();
    EXPECT_EQ(station.writes, (std::vector<PropertyWrite>{{2, 9, 0}}));
}

// Starts each test from a loaded page on which automatic log-on is already enabled for a stored
// user.
class SystemSettingsAutoLogonTest : public SystemSettingsViewTest {
protected:
    void SetUp() override {
        SystemSettingsViewTest::SetUp();
        // These have to be set before Load(), because the page takes its first picture of the
        // log-on from them.
        system.autoLogon = true;
        system.autoLogonUser = "kiosk";
        Load();
    }
};

TEST_F(SystemSettingsAutoLogonTest, PlaceholderStandsForTheStoredPasswordAndIsNeverSent) {
    EXPECT_TRUE(ui().checkBoxMainStationAutoLogon->isChecked());
    EXPECT_EQ(ui().lineEditUserName->text(), "kiosk");
    // A run of eleven blanks shows that a password is stored without revealing it. While untouched
    // it counts as unchanged, so Apply stays disabled.
    EXPECT_EQ(ui().lineEditUserPassword->text(), QString(11, ' '));
    EXPECT_FALSE(ui().pushButtonApply->isEnabled());

    // Another change leaves the log-on alone.
    ui().checkBoxDisplayLastUserName->setChecked(true);
    Apply();
    EXPECT_TRUE(system.autoLogonCalls.empty());

    // Entering the password field clears the blanks; then a password is due.
    Page().FocusChanged(nullptr, ui().lineEditUserPassword);
    // The handler was called directly with the old and new focus widgets, so the test does not
    // depend on a window really getting the focus.
    EXPECT_TRUE(ui().lineEditUserPassword->text().isEmpty());
    EXPECT_TRUE(ui().pushButtonApply->isEnabled());
    // Clicked without queueing an answer: the missing password is reported before the question
    // would be asked.
    ui().pushButtonApply->click();
    // Box 0 is the question from the earlier Apply, so the warning is box 1.
    ASSERT_EQ(prompt.boxes.size(), 2u);
    EXPECT_EQ(prompt.boxes[1].kind, BoxKind::kWarning);
    EXPECT_EQ(prompt.boxes[1].parent, &Page());
    EXPECT_EQ(prompt.boxes[1].text, "Please, enter user password.");
    EXPECT_TRUE(system.autoLogonCalls.empty());
}

TEST_F(SystemSettingsAutoLogonTest, EditingTheUserNameAsksForThePasswordAgain) {
    ui().lineEditUserName->setFocus();
    // Typed as key events because QLineEdit sends textEdited for user input but not for setText().
    // The name becomes one the stored password was not entered for, so the blanks are cleared.
    QTest::keyClicks(ui().lineEditUserName, "2");
    EXPECT_TRUE(ui().lineEditUserPassword->text().isEmpty());
    ui().pushButtonApply->click();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].text, "Please, enter user password.");
    EXPECT_TRUE(system.autoLogonCalls.empty());
}

// Runs one name over the length limit, one with a forbidden character and one with outer blanks
// through the same page. Twenty-one letters are one more than the 20 allowed, and the accepted
// name loses two blanks at either end.
TEST_F(SystemSettingsAutoLogonTest, UserNameIsCheckedAndSentTrimmed) {
    struct NameCase {
        QString typed;
        bool accepted;
    };
    const NameCase cases[] = {
        {QString(21, 'a'), false},
        {"ki:osk", false},
        {"  operator  ", true},
    };
    for (const NameCase& name : cases) {
        SCOPED_TRACE(name.typed.toStdString());
        system.autoLogonCalls.clear();
        // Reloads the page so that nothing typed for the previous name is carried over.
        Load();
        ui().lineEditUserName->setMaxLength(32);  // the form stops at 20: bypass it to test the check
        ui().lineEditUserName->clear();
        // Typing the name also clears the password blanks, so the password typed next lands in an
        // empty field.
        QTest::keyClicks(ui().lineEditUserName, name.typed);
        QTest::keyClicks(ui().lineEditUserPassword, "s3cret word");
        // Queued for the bad names too. If one slipped through the check, the question would be
        // answered Yes and the call would show up, so the test would fail as it should.
        prompt.answers.push_back(QMessageBox::Yes);
        ui().pushButtonApply->click();
        if (!name.accepted) {
            EXPECT_TRUE(system.autoLogonCalls.empty());
            // A rejected name leaves the answer unused; it must not be taken by the next case.
            prompt.answers.clear();
            continue;
        }
        ASSERT_EQ(system.autoLogonCalls.size(), 1u);
        EXPECT_TRUE(system.autoLogonCalls[0].enable);
        EXPECT_EQ(system.autoLogonCalls[0].user, "operator");
        // The password keeps its inner blank.
        EXPECT_EQ(system.autoLogonCalls[0].password, "s3cret word");
        EXPECT_FALSE(ui().pushButtonApply->isEnabled());
    }
}

TEST_F(SystemSettingsAutoLogonTest, UncheckingClearsBothFieldsAndOnlyDisables) {
    // Turning the log-on off needs no password, so the Apply below goes straight to the question
    // and makes one call with enable false.
    ui().checkBoxMainStationAutoLogon->setChecked(false);
    EXPECT_TRUE(ui().lineEditUserName->text().isEmpty());
    EXPECT_TRUE(ui().lineEditUserPassword->text().isEmpty());
    Apply();
    ASSERT_EQ(system.autoLogonCalls.size(), 1u);
    EXPECT_FALSE(system.autoLogonCalls[0].enable);
    EXPECT_TRUE(station.writes.empty());
}

TEST_F(SystemSettingsViewTest, LeavingWithApplyEnabledAsksAndNoWritesNothing) {
    Load();
    ui().spinBoxDelayUntilShutdown->setValue(30);
    prompt.answers.push_back(QMessageBox::No);
    // Leaving the page goes through the same question as Apply. With No, the edited delay stays
    // unwritten.
    Page().ApplyIfChanged();
    ASSERT_EQ(prompt.boxes.size(), 1u);
    EXPECT_EQ(prompt.boxes[0].kind, BoxKind::kQuestion);
    EXPECT_EQ(prompt.boxes[0].text, "Do you want to apply system settings?");
    // Pressing Enter in the box therefore applies the changes.
    EXPECT_EQ(prompt.boxes[0].default_button, QMessageBox::Yes);
    EXPECT_TRUE(station.writes.empty());
}

TEST_F(SystemSettingsViewTest, FailedWritesKeepTheirSavedValuesAndAreNamedInOneWarning) {
    // Sets up failures from different sources: one station property and the log-on call here, and
    // the remote console property further down. The tray setting is left to succeed.
    station.writeResults[{2, 6}] = kApiFailed;
    system.setAutoLogonResult = kApiNotImplemented;
    Load();
    ui().spinBoxDisconnectSessionCleanupTimeout->setValue(5);
    ui().checkBoxStartConsoleFromTray->setChecked(true);
    ui().checkBoxEnableRemoteConsole->setChecked(true);  // property 9: not implemented by the daemon
    ui().checkBoxMainStationAutoLogon->setChecked(true);
    QTest::keyClicks(ui().lineEditUserName, "kiosk");
    QTest::keyClicks(ui().lineEditUserPassword, "pw");
    Apply();

    QStringList warnings;
    // Keeps just the warnings that belong to the page, since the question is recorded in the same
    // list.
    for (const ConsoleBoxRequest& box : prompt.boxes)
        if (box.kind == BoxKind::kWarning && box.parent == &Page()) warnings << box.text;
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("Disconnected session cleanup timeout"));
    EXPECT_TRUE(warnings[0].contains("Remote console"));
    EXPECT_TRUE(warnings[0].contains("Main Station AutoLogon"));
    // The tray setting was written, so naming it would mislead the administrator.
    EXPECT_FALSE(warnings[0].contains("Start HV-Console from HV-Tray"));
    // The failed settings still differ from their saved values, which keeps Apply available for
    // another try.
    EXPECT_TRUE(ui().pushButtonApply->isEnabled());

    // The next Apply retries only what failed.
    station.writeResults.clear();
    system.setAutoLogonResult = kApiOk;
    system.systemPropertyResult = kApiOk;
    // Emptied so that the checks below see the second attempt alone.
    station.writes.clear();
    system.autoLogonCalls.clear();
    Apply();
    // Five minutes are written as 5 * 60 = 300 seconds. The tray setting is missing because its
    // saved value was updated when the first write succeeded.
    EXPECT_EQ(station.writes, (std::vector<PropertyWrite>{{2, 6, 300}}));
    ASSERT_EQ(system.autoLogonCalls.size(), 1u);
    // The typed password survives the failed call, so the administrator need not enter it again.
    EXPECT_EQ(system.autoLogonCalls[0].password, "pw");
    // This list was not cleared above and may hold the first attempt, so just its last entry is
    // checked.
    EXPECT_EQ(system.systemPropertyWrites.back(), (std::pair<uint32_t, uint32_t>{9, 1}));
    EXPECT_FALSE(ui().pushButtonApply->isEnabled());
}

TEST_F(SystemSettingsViewTest, RemoteConsolePasswordTravelsEncipheredAndReadsBack) {
    system.systemPropertyResult = kApiOk;
    system.remotePasswordResult = kApiOk;
    Load();
    // The password can be entered only once the remote console is ticked.
    EXPECT_FALSE(ui().lineEditRemoteConsolePassword->isEnabled());
    ui().checkBoxEnableRemoteConsole->setChecked(true);
    QTest::keyClicks(ui().lineEditRemoteConsolePassword, "remote-pass");
    Apply();
    ASSERT_EQ(system.remotePasswordWrites.size(), 1u);
    const std::vector<uint16_t>& block = system.remotePasswordWrites[0];
    // The 11 characters typed travel in a fixed block of 16 units, or 32 bytes, so the block's
    // size does not give away the password's length.
    ASSERT_EQ(block.size(), 16u);
    // Compares the first 11 units, where the plain text would stand if it had been copied
    // unchanged.
    EXPECT_NE(QString::fromUtf16(reinterpret_cast<const char16_t*>(block.data()), 11), "remote-pass");
    EXPECT_EQ(DecodeRemoteConsolePassword(WideBuffer(block.data(), 16)), QString("remote-pass"));

    // Loads again to see what the page makes of the stored password: 16 blanks in place of the 11
    // typed characters, and no pending change.
    Load();
    EXPECT_TRUE(ui().checkBoxEnableRemoteConsole->isChecked());
    EXPECT_EQ(ui().lineEditRemoteConsolePassword->text(), QString(16, ' '));
    EXPECT_FALSE(ui().pushButtonApply->isEnabled());
}

TEST(RemoteConsolePasswordTest, StoredValuesAreReadWithinTheBlock) {
    // Sixteen characters fill the block exactly, leaving no room for padding or a terminator.
    const std::optional<WideBuffer> block = EncodeRemoteConsolePassword("0123456789abcdef");
    ASSERT_TRUE(block);
    // A value of 32 units (64 bytes) is read for its first 32 bytes only.
    WideBuffer longest(32);
    std::copy(block->Units().begin(), block->Units().end(), longest.Data());
    // Fills the second half with a value that would alter the result if decoding read past the
    // first 16 units.
    for (uint32_t index = 16; index < 32; ++index) longest.Data()[index] = 0xFFFF;
    EXPECT_EQ(DecodeRemoteConsolePassword(longest), QString("0123456789abcdef"));
    // Limits from both sides: 33 units are one too many, an empty value holds no password, and 17
    // characters do not fit the block of 16.
    EXPECT_FALSE(DecodeRemoteConsolePassword(WideBuffer(33)));
    EXPECT_FALSE(DecodeRemoteConsolePassword(WideBuffer()));
    EXPECT_FALSE(EncodeRemoteConsolePassword(QString(17, 'x')));
    // An empty password is valid input and gives an empty buffer, which differs from the missing
    // result returned for one that is too long.
    EXPECT_EQ(EncodeRemoteConsolePassword(QString())->Count(), 0u);
}

}  // namespace
