// The system settings page of the main window against the real hvltsd on
// the sandbox's private bus: it shows what korrel.conf holds, and Apply
// changes only the lines of what changed, comments kept, and switches the
// host's automatic log-on in the display manager's settings.
#include "console/shell/hv_console.h"
#include "console/system_settings/system_settings_view.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <string>

using namespace console_test;

namespace {

constexpr const char* kKorrelConf = "/etc/halvermoot/korrel.conf";
constexpr const char* kCustomConf = "/etc/gdm/custom.conf";

// The head comment is followed by a blank line, as the key-file writer
// separates it.
const std::string kKorrelText =
    "# Korrel settings of the test host\n"
    "\n"
    "[securepolicy]\n"
    "# seconds before a disconnected session is ended\n"
    "DisconnectedSessionTimeout=150\n"
    "SendMessagePolicy=2\n"
    "DisplayLastUserName=1\n"
    "\n"
    "[streaming]\n"
    "# JPEG quality of the video stream\n"
    "defquality=70\n"
    "streaming=1\n";

// Changes the first occurrence in its own copy, so the caller's text stays as it was. `from` must
// occur in the text: otherwise find gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(SystemSettingsOnDaemon, ShowsTheFileAndWritesOnlyWhatChanged) {
    ConsoleHost host;
    // Both files are in place before the daemon starts, so it never runs without them.
    ASSERT_TRUE(host.box.WriteFile(kKorrelConf, kKorrelText));
    // No automatic log-on is set here, which is why the page must first show its check box off.
    ASSERT_TRUE(host.box.WriteFile(kCustomConf, "[daemon]\nTimedLoginEnable=false\n"));
    ASSERT_TRUE(host.StartDaemon());
    const int status = RunWindow(host.box,
                                 [&] {
                                     // Declared before the console and so destroyed after it,
                                     // which keeps the scripted answers available for the
                                     // console's whole life.
                                     ScriptedPrompt prompt;
                                     HvConsole console;
                                     ASSERT_TRUE(console.Init());
                                     ASSERT_NE(console.systemSettingsItem, nullptr);
                                     EXPECT_EQ(console.systemSettingsItem->parent(), console.productItem);
                                     // Selecting the tree item is what shows the page and fills
                                     // it; the form's values mean nothing to the test before that.
                                     console.tree->setCurrentItem(console.systemSettingsItem);
                                     Ui::SystemSettingsForm& ui = console.systemSettingsPage->Form();

                                     EXPECT_FALSE(ui.labelComputerName->text().isEmpty());
                                     EXPECT_FALSE(ui.labelMyComputerName->isHidden());
                                     // The file counts seconds and the page whole minutes: 150
                                     // seconds are 2.5 minutes and show as 2.
                                     EXPECT_EQ(ui.spinBoxDisconnectSessionCleanupTimeout->value(), 2);
                                     EXPECT_EQ(ui.comboBoxSendMessagePolicy->currentIndex(), 2);
                                     EXPECT_TRUE(ui.checkBoxDisplayLastUserName->isChecked());
                                     // The file has no line for wallpapers, so this is the value
                                     // shown for a setting that is absent.
                                     EXPECT_TRUE(ui.checkBoxDisplayDesktopWallpapers->isChecked());
                                     EXPECT_TRUE(ui.checkBoxVideoStreamingSupport->isChecked());
                                     EXPECT_EQ(ui.sliderJpgCompression->value(), 70);
                                     EXPECT_FALSE(ui.checkBoxMainStationAutoLogon->isChecked());
                                     // Group 5 is unknown to the daemon.
                                     EXPECT_TRUE(ui.checkBoxAskUserPermissionToViewSession->isHidden());
                                     // Filling the page from the daemon must not count as a change
                                     // by the user.
                                     EXPECT_FALSE(ui.pushButtonApply->isEnabled());

                                     // 3 minutes become 180 seconds in the file, the value the
                                     // comparison at the end expects.
                                     ui.spinBoxDisconnectSessionCleanupTimeout->setValue(3);
                                     ui.checkBoxMainStationAutoLogon->setChecked(true);
                                     // Key events act like typing and raise textEdited, which
                                     // setText would not do.
                                     QTest::keyClicks(ui.lineEditUserName, "nobody");
                                     QTest::keyClicks(ui.lineEditUserPassword, "secret");
                                     // Queued before the click, since a question would be asked
                                     // while click() is still running.
                                     prompt.answers.push_back(QMessageBox::Yes);
                                     ui.pushButtonApply->click();
                                     // A refused change would appear as a warning box, so each
                                     // recorded box is checked and its text printed on failure.
                                     for (const ConsoleBoxRequest& box : prompt.boxes)
                                         EXPECT_NE(box.kind, BoxKind::kWarning) << box.text.toStdString();
                                     // With everything applied, nothing is left to write and the
                                     // button goes off again.
                                     EXPECT_FALSE(ui.pushButtonApply->isEnabled());

                                     // Shown again, the page reads back what it wrote.
                                     console.tree->setCurrentItem(console.productItem);
                                     // The detour over another item is needed, as selecting the
                                     // item that is already current would not signal a change.
                                     console.tree->setCurrentItem(console.systemSettingsItem);
                                     EXPECT_EQ(ui.spinBoxDisconnectSessionCleanupTimeout->value(), 3);
                                     EXPECT_TRUE(ui.checkBoxMainStationAutoLogon->isChecked());
                                     EXPECT_EQ(ui.lineEditUserName->text(), "nobody");
                                 },
                                 {"DISPLAY="});
    // The lambda runs in a child, so its failed checks reach this process only as a status other
    // than 0.
    EXPECT_EQ(status, 0);

    // Compares the whole file, so a lost comment, a moved line or any second changed value fails,
    // not just a wrong timeout.
    EXPECT_EQ(host.box.ReadFile(kKorrelConf),
              Replaced(kKorrelText, "DisconnectedSessionTimeout=150", "DisconnectedSessionTimeout=180"));
    // Only the two log-on lines are looked for here, so other lines may differ. The search is
    // case-sensitive: "True" must be written with a capital.
    const std::string custom = host.box.ReadFile(kCustomConf);
    EXPECT_NE(custom.find("AutomaticLogin=nobody"), std::string::npos) << custom;
    EXPECT_NE(custom.find("AutomaticLoginEnable=True"), std::string::npos) << custom;
}

}  // namespace
