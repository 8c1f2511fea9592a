// The system settings page of the main window against the real hvltsd on
// the sandbox's private bus: the daemon keeps no performance profiles, so
// the page loads without its "Performance Profiles" tab, and says nothing.
#include "console/shell/hv_console.h"
#include "console/system_settings/system_settings_view.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

using namespace console_test;

namespace {

TEST(PerformanceProfilesOnDaemon, PageLoadsWithoutTheProfilesTabAndWithoutAMessage) {
    ConsoleHost host;
    ASSERT_TRUE(host.StartDaemon());
    const int status = RunWindow(host.box,
                                 [&] {
                                     ScriptedPrompt prompt;
                                     HvConsole console;
                                     ASSERT_TRUE(console.Init());
                                     // Only a console that manages P-series devices loads the tab.
                                     ASSERT_TRUE(console.pSeries);
                                     ASSERT_NE(console.systemSettingsItem, nullptr);
                                     Ui::SystemSettingsForm& ui = console.systemSettingsPage->Form();
                                     ASSERT_EQ(ui.tabSettings->count(), 3) << "before the first load";
                                     prompt.boxes.clear();
                                     console.tree->setCurrentItem(console.systemSettingsItem);
                                     EXPECT_EQ(ui.tabSettings->indexOf(ui.widgetPerformanceProfiles), -1);
                                     EXPECT_EQ(ui.tabSettings->count(), 2);
                                     EXPECT_FALSE(ui.labelComputerName->text().isEmpty()) << "the page loaded";
                                     for (const ConsoleBoxRequest& box : prompt.boxes)
                                         ADD_FAILURE() << "message: " << box.text.toStdString();
                                     EXPECT_TRUE(console.systemSettingsPage->Profiles().empty());
                                 },
                                 {"DISPLAY="});
    EXPECT_EQ(status, 0);
}

}  // namespace
