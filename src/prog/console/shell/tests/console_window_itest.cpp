// The main window in a sandbox (private network, data folder and system bus
// with the project's policy): the families the daemon's system information
// names, from the bus stand-in (its family mask is the display number it is
// asked for) and from the real hvltsd; discovery seen by a simulated
// device; and pictures of the window under Xvfb.
#include "console/core/list_view_series.h"
#include "console/sessions/sessions_mgr.h"
#include "console/shell/hv_console.h"
#include "console_itest_host.h"
#include "console_sandbox.h"
#include "console_test_app.h"
#include "page_observers.h"
#include "window_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <string>

using namespace console_test;
using namespace std::chrono_literals;

namespace {

// The View menu is checked first because the action is read only when the menu exists. The
// placeholder text lets a row state "no menu" in the same field as the menu entry's text.
QString ViewMenuText(const HvConsole& console) {
    return console.viewMenu ? console.autoRefreshAction->text() : QString("(no View menu)");
}

const QString kAutoPZ = "Automatically Refresh P-Series/Z-Series Device Lists";
const QString kAutoP = "Automatically Refresh P-Series Device List";

// One row: the family mask the stand-in answers and what the window shows.
struct MaskCase {
    // Becomes the instance name in the test's output, so it must be unique among the rows and hold
    // plain letters and digits.
    const char* name;
    int mask;
    QStringList top;
    // Compared with the children of the Devices node and with the entries of the devices page, so
    // the two must agree in text and order.
    QStringList families;
    QString view;
    // The state straight after Init, before the test makes a node current.
    QStringList tool_bar;
    QStringList session_tool_bar;  // with a session node current
};

// googletest finds this by argument lookup; without it a failing row would be printed as raw
// bytes.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// The two trees differ in the Profiles node alone. Among the rows below it comes with P-Series,
// including the fallback for an empty mask.
const QStringList kTopWithProfiles{"Halvermoot Korrel", "Profiles", "USB Assignment", "Sessions", "Devices"};
const QStringList kTopWithoutProfiles{"Halvermoot Korrel", "USB Assignment", "Sessions", "Devices"};

class StandinFamilies : public testing::TestWithParam<MaskCase> {
protected:
    void SetUp() override {
        standin_ = box_.Spawn({hvtest::Binary("hv-bus-standin"), "/run/standin.log"});
        // Init asks the bus at once. Without this wait the window could start before the name is
        // owned and show the families of a console without a daemon. A failed assertion here also
        // keeps the test body from running.
        ASSERT_TRUE(hvtest::wait_until([&] { return box_.NameOwner("com.Halvermoot.SystemServer").has_value(); }, 20s))
            << standin_.Stderr();
    }
    // Runs even when SetUp failed. The process is asked to end and then waited for, so it is gone
    // before the sandbox is taken down.
    void TearDown() override {
        standin_.Signal(SIGTERM);
        standin_.Wait(10s);
    }

    // Declared before the process: members are destroyed in reverse order, so the sandbox outlives
    // what runs in it.
    hvtest::Sandbox box_;
    hvtest::Process standin_;
};

// Builds the window under one mask and reads the tree, page, View menu and tool bar twice: first
// as Init left them, then with a session node current.
TEST_P(StandinFamilies, TreeMenusAndToolBarFollowTheMask) {
    const MaskCase row = GetParam();
    // An ASSERT inside the lambda leaves just the lambda, so the outcome has to come back as this
    // status and be checked at the end.
    const int status = RunWindow(box_,
                                 [&] {
                                     // Declared before the console, so it is in place for Init's
                                     // boxes and still there when the console is destroyed.
                                     ScriptedPrompt prompt;
                                     HvConsole console;
                                     ASSERT_TRUE(console.Init());
                                     EXPECT_TRUE(prompt.boxes.empty()) << qPrintable(prompt.boxes.front().text);
                                     EXPECT_EQ(TopLevelTexts(*console.tree), row.top);
                                     EXPECT_EQ(ChildTexts(*console.devicesItem), row.families);
                                     EXPECT_EQ(EntryTexts(*console.devicesPage->List()), row.families);
                                     EXPECT_EQ(ViewMenuText(console), row.view);
                                     EXPECT_EQ(VisibleToolBarTexts(*console.ui.ToolBar), row.tool_bar);

                                     // The parent in the constructor appends the item and takes
                                     // ownership. The node type is what marks it as a session; no
                                     // real session stands behind it.
                                     auto* session = new QTreeWidgetItem(console.sessionsItem, kNodeSessionFirst);
                                     console.tree->setCurrentItem(session);
                                     // Read without running the event loop: the tool bar must
                                     // already have changed when setCurrentItem returns.
                                     EXPECT_EQ(VisibleToolBarTexts(*console.ui.ToolBar), row.session_tool_bar);
                                     // Rows with bit 0x4, here QSeriesOnly and PZQ, show Stop and
                                     // Start together for a session, so the enabled state tells
                                     // which one applies. In the other rows Start is hidden.
                                     if (console.qSeries) {
                                         // The stand-in's page reports no session running: Start, not Stop.
                                         EXPECT_TRUE(console.startAction->isEnabled());
                                         EXPECT_FALSE(console.stopAction->isEnabled());
                                     }
                                 },
                                 {"DISPLAY=:" + std::to_string(row.mask)});
    EXPECT_EQ(status, 0);
}

// The rows give the bits: 0x1 is P-Series, 0x2 W-Series, 0x4 Q-Series and 0x8 Z-Series, so 0xD = 8
// + 4 + 1 shows Z, Q and P. "Send Message" and "View" come with P-Series, "Desktop Resolution"
// with Q-Series. An empty mask falls back to P and Z and has the tool bar of PSeriesOnly.
INSTANTIATE_TEST_SUITE_P(
    Masks, StandinFamilies,
    testing::Values(MaskCase{"QSeriesOnly",
                             0x4,
                             kTopWithoutProfiles,
                             {"Q-Series"},
                             "(no View menu)",
                             {"&Refresh", "&Disconnect", "S&top", "&Start", "Desktop &Resolution", "&Help"},
                             {"&Refresh", "S&top", "&Start", "&Help"}},
                    MaskCase{"PSeriesOnly",
                             0x1,
                             kTopWithProfiles,
                             {"P-Series"},
                             kAutoP,
                             {"&Refresh", "Send &Message", "&View", "&Disconnect", "S&top", "&Start", "&Help"},
                             {"&Refresh", "&View", "S&top", "&Help"}},
                    MaskCase{"PZQ",
                             0xD,
                             kTopWithProfiles,
                             {"P-Series", "Z-Series", "Q-Series"},
                             kAutoPZ,
                             {"&Refresh", "Send &Message", "&View", "&Disconnect", "S&top", "&Start",
                              "Desktop &Resolution", "&Help"},
                             {"&Refresh", "&View", "S&top", "&Start", "&Help"}},
                    MaskCase{"NoFamily",
                             0x0,
                             kTopWithProfiles,
                             {"P-Series", "Z-Series"},
                             kAutoPZ,
                             {"&Refresh", "Send &Message", "&View", "&Disconnect", "S&top", "&Start", "&Help"},
                             {"&Refresh", "&View", "S&top", "&Help"}},
                    // W-series alone is a family: no fallback to P and Z.
                    MaskCase{"WSeriesOnly",
                             0x2,
                             kTopWithoutProfiles,
                             {},
                             "(no View menu)",
                             {"&Refresh", "&Disconnect", "S&top", "&Start", "&Help"},
                             {"&Refresh", "S&top", "&Help"}}),
    [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// Whether a simulated device heard a probe while a console with this mask
// ran for a while.
class DiscoveryByMask : public testing::TestWithParam<int> {};

// Runs a console next to a simulated device and compares what the device heard with the P-Series
// bit, so a missing probe fails as well as an unwanted one.
TEST_P(DiscoveryByMask, OnlyNetworkFamiliesProbe) {
    const int mask = GetParam();
    ConsoleHost host;
    hvtest::Sandbox& box = host.box;
    // The device starts before the window, so it is already listening when the first probe goes
    // out.
    host.StartDevices({"10.99.0.2"}, {"p610@10.99.0.2"});
    hvtest::Process standin = box.Spawn({hvtest::Binary("hv-bus-standin"), "-"});
    ASSERT_TRUE(hvtest::wait_until([&] { return box.NameOwner("com.Halvermoot.SystemServer").has_value(); }, 20s));
    const int status =
        RunWindow(box,
                  [&] {
                      // Comes before the console is built, because this window may broadcast on
                      // the network it finds.
                      hvtest::require_private_network();
                      ScriptedPrompt prompt;
                      HvConsole console;
                      ASSERT_TRUE(console.Init());
                      EXPECT_EQ(console.pSeries, (mask & kFamilyPSeries) != 0);
                      // Wraps the console's own client and counts its reads. The count serves as
                      // the sign that the page's first update has run.
                      CountedSessionList reads(console.stationClient);
                      console.sessionsPage->SetStationClient(&reads, &console.stationStatus);
                      // Past the first update, with time for the probes to cross.
                      ASSERT_TRUE(ProcessEventsUntil([&] { return reads.reads > 0; }));
                      // The condition stays false, so events are handled for the full time limit
                      // and the false result is dropped. For mask 0x4 this wait gives the silence
                      // its meaning: a probe would have had time to arrive.
                      ProcessEventsUntil([] { return false; }, 1500);
                      // Gives the page its real client back. The counter is declared after the
                      // console and so is destroyed first; the page would otherwise keep a pointer
                      // to a dead object while the window closes.
                      console.sessionsPage->SetStationClient(&console.stationClient, &console.stationStatus);
                  },
                  {"DISPLAY=:" + std::to_string(mask)});
    EXPECT_EQ(status, 0);
    // Collected after the window has ended, so the text covers the whole run.
    const std::string heard = host.StopDevices();
    standin.Signal(SIGTERM);
    standin.Wait(10s);
    const bool probed = heard.find("received ") != std::string::npos;
    // Worked through: 0x4 & 0x1 is 0, so silence is expected; 0x9 & 0x1 is 1, so a probe is
    // expected. The device's text is printed on a mismatch.
    EXPECT_EQ(probed, (mask & kFamilyPSeries) != 0) << heard;
}

// 0x4 is Q-Series alone; 0x9 = 8 + 1 is Z-Series with P-Series, the mask the real daemon reports.
INSTANTIATE_TEST_SUITE_P(Masks, DiscoveryByMask, testing::Values(0x4, 0x9));

// As root against the real daemon: mask 9, P-Series and Z-Series.
TEST(ConsoleOnDaemon, ShowsTheDaemonsFamiliesAndReachesTheSessionsPage) {
    ConsoleHost host;
    // The daemon must be up before the window, as Init reads both statuses once and warns when one
    // is missing.
    ASSERT_TRUE(host.StartDaemon());
    const int status =
        RunWindow(host.box,
                  [] {
                      hvtest::require_private_network();
                      ScriptedPrompt prompt;
                      HvConsole console;
                      ASSERT_TRUE(console.Init());
                      EXPECT_TRUE(prompt.boxes.empty()) << qPrintable(prompt.boxes.front().text);
                      // Zero means the module answered. Without a daemon both values are negative
                      // and each brings a warning.
                      EXPECT_EQ(console.systemStatus, 0);
                      EXPECT_EQ(console.stationStatus, 0);
                      EXPECT_TRUE(console.pSeries && console.zSeries);
                      EXPECT_FALSE(console.qSeries || console.wSeries);
                      EXPECT_EQ(TopLevelTexts(*console.tree), kTopWithProfiles);
                      EXPECT_EQ(ChildTexts(*console.devicesItem), (QStringList{"P-Series", "Z-Series"}));
                      EXPECT_EQ(ViewMenuText(console), kAutoPZ);
                      EXPECT_EQ(console.locator->SearchPlan().method, kSearchBroadcast);
                      // The sessions page reads the daemon's sessions.
                      CountedSessionList reads(console.stationClient);
                      // The same exchange as in the discovery test: the counter shows that the
                      // page reads its sessions through this client, and the real client is
                      // restored before the counter goes out of scope.
                      console.sessionsPage->SetStationClient(&reads, &console.stationStatus);
                      EXPECT_TRUE(ProcessEventsUntil([&] { return reads.reads > 0; }));
                      console.sessionsPage->SetStationClient(&console.stationClient, &console.stationStatus);
                  },
                  {"DISPLAY="});
    EXPECT_EQ(status, 0);
}

// Pictures for a reviewer: the window at its normal size on a 1280 x 1024
// screen, and the Devices page.
TEST(ConsoleOnXvfb, WindowAndDevicesPagePictures) {
    ConsoleHost host;
    // The number must match the DISPLAY value given to RunWindow below, where the xcb platform
    // replaces a windowless one with real X windows.
    ASSERT_TRUE(host.StartXvfb(7));
    // The pictures land beside the test program, outside the sandbox.
    const QString folder = QString::fromStdString(std::filesystem::current_path().string()) + "/";
    const int status = RunWindow(
        host.box,
        [&] {
            hvtest::require_private_network();
            ScriptedPrompt prompt;  // no daemon here: the two warnings
            HvConsole console;
            // The screen has room for the normal size, which is also the smallest allowed. On an
            // 800 x 600 screen the window settles for 800 x 550.
            EXPECT_EQ(console.size(), QSize(850, 600));
            EXPECT_EQ(console.minimumSize(), QSize(850, 600));
            // Centred on the screen's free area.
            const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
            // The Manhattan length adds both offsets, so 2 allows one pixel each way.
            // QRect::center() rounds for even sizes, which makes an exact match too strict.
            EXPECT_LE((console.geometry().center() - centre).manhattanLength(), 2);
            ASSERT_TRUE(console.Init());
            console.show();
            // Makes the Devices page the visible one; the wait below would otherwise run out.
            console.tree->setCurrentItem(console.devicesItem);
            ASSERT_TRUE(ProcessEventsUntil([&] { return console.isVisible() && console.devicesPage->isVisible(); }));
            // Visible does not yet mean painted: this spends the time on events so that the window
            // is drawn before the picture is taken.
            ProcessEventsUntil([] { return false; }, 500);

            // Read back from the screen by window id, so it shows what the X server holds. The
            // page below is grabbed from its widget instead.
            const QImage window = QGuiApplication::primaryScreen()->grabWindow(console.winId()).toImage();
            ASSERT_TRUE(window.save(folder + "hv_console_window.png", "PNG"));
            EXPECT_EQ(window.size(), QSize(850, 600));
            // A blank window would have a single colour; more than 16 means that icons and text
            // were really drawn.
            EXPECT_GT(ColourCount(window.convertToFormat(QImage::Format_RGB32), window.rect()), 16);

            const QImage page = GrabToPng(*console.devicesPage, folder + "hv_console_devices_page");
            EXPECT_EQ(page.size(), console.devicesPage->size());
            EXPECT_GT(ColourCount(page, page.rect()), 16);

            // The texts a person sees, from the widget tree that was grabbed.
            EXPECT_EQ(TopLevelTexts(*console.tree), kTopWithProfiles);
            QStringList tool_bar;
            // Looks the tool bar up by object name in the widget tree and keeps the visible
            // actions in their order, since hidden ones stay in the list.
            for (QAction* action : console.findChild<QToolBar*>("ToolBar")->actions())
                if (action->isVisible()) tool_bar << action->text();
            // A node is current: the session commands are hidden.
            EXPECT_EQ(tool_bar, (QStringList{"&Refresh", "&Help"}));
            // Without a daemon the mask is unknown, and the window falls back to the same two
            // families as for an empty mask.
            EXPECT_EQ(EntryTexts(*console.devicesPage->List()), (QStringList{"P-Series", "Z-Series"}));
            EXPECT_EQ(console.devicesPage->Title(), "Devices");
        },
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=:7"});
    EXPECT_EQ(status, 0);
}

}  // namespace
