// The screen view manager without an X server: the own-display refusal,
// views that end with an error, and clean() under a box that re-enters it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <vector>

#include "console/sessions/device_view.h"
#include "console/sessions/screen_view_mgr.h"
#include "console_test_app.h"
#include "segproducer/ipc_namespace.h"

namespace {

// Runs the screen view manager and the view's title with no X server. Tables of strings check the
// pure functions, while the fixture tests start views with a recorder in place of real message
// boxes and pump the Qt event loop until the manager lets the view go. The refusal depends on
// DISPLAY, which belongs to the whole process, so each fixture test sets it before it makes a
// manager and TearDown puts the saved value back.
struct DisplayCase {
    const char* display;
    int number;
};

TEST(ScreenViewMgrDisplay, ReadsTheNumberAfterTheFirstCharacterUpToTheDot) {
    const DisplayCase cases[] = {
        {":0.0", 0}, {":12.0", 12}, {":12", 12}, {":105.3", 105}, {"", 0}, {":", 0}, {":x.0", 0}, {"localhost:12.0", 0},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(ScreenViewMgr::DisplayNumberOf(QString::fromLatin1(c.display)), c.number) << c.display;
}

TEST(DeviceViewTitle, NamesStationAndUserWithinSixtyThreeCharacters) {
    EXPECT_EQ(DeviceView::Title(82, "watcher"), "Halvermoot Screen Viewer (Session 82)(User: watcher)");
    EXPECT_EQ(DeviceView::Title(7, ""), "Halvermoot Screen Viewer (Session 7)(User: )");
    // The text before the name is 52 characters here; 31 letters and the closing bracket would
    // make 84, so the limit of 63 leaves room for eleven letters.
    const std::string cut = DeviceView::Title(4000000000u, std::string(31, 'u'));
    EXPECT_EQ(cut.size(), 63u);
    EXPECT_EQ(cut.rfind("Halvermoot Screen Viewer (Session 4000000000)(User: uuu", 0), 0u);
}

class RecordingBoxes final : public IScreenViewBoxes {
public:
    void Show(const ScreenViewBox& box) override {
        // Recorded before the callback, so a box shown from inside it lands after this one.
        shown.push_back(box);
        if (on_show) on_show();
    }
    std::vector<ScreenViewBox> shown;
    std::function<void()> on_show;
};

class ScreenViewMgrTest : public IpcNamespaceTest {
protected:
    void SetUp() override {
        IpcNamespaceTest::SetUp();
        ConsoleTestApp();
        saved_display_ = qgetenv("DISPLAY");
    }
    void TearDown() override { qputenv("DISPLAY", saved_display_); }

    bool WaitUntilGone(ScreenViewMgr& mgr, uint32_t station) {
        QElapsedTimer timer;
        timer.start();
        // Views end through the event loop, so it must be pumped here; the limit of 20 seconds
        // turns a stuck view into a failure instead of a hang.
        while (mgr.IsWatching(station) && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !mgr.IsWatching(station);
    }

    RecordingBoxes boxes_;
    QByteArray saved_display_;
};

TEST_F(ScreenViewMgrTest, TheConsolesOwnDisplayIsNotWatched) {
    const struct {
        const char* console;
        int session;
    } cases[] = {{":0.0", 0}, {":12.0", 12}, {"", 0}};
    for (const auto& c : cases) {
        qputenv("DISPLAY", c.console);
        ScreenViewMgr mgr(&boxes_);
        // The recorder is shared by all the cases, so the count of one below needs it emptied each
        // time.
        boxes_.shown.clear();
        mgr.Start(7, c.session, QString());
        EXPECT_FALSE(mgr.IsWatching(7)) << c.console;
        ASSERT_EQ(boxes_.shown.size(), 1u) << c.console;
        EXPECT_EQ(boxes_.shown[0].title, "Error");
        EXPECT_EQ(boxes_.shown[0].text, "There is no possibility to watch your own session.");
    }
}

TEST_F(ScreenViewMgrTest, AViewWithoutSegmentEndsWithTheErrorBox) {
    qputenv("DISPLAY", ":0.0");
    ScreenViewMgr mgr(&boxes_);
    // Display 12 is not the console's 0, so the view is accepted; the missing segment shows only
    // later, as an error.
    mgr.Start(0x51, 12, QString());
    EXPECT_TRUE(mgr.IsWatching(0x51));
    ASSERT_TRUE(WaitUntilGone(mgr, 0x51));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].title, "Screen View");
    EXPECT_EQ(boxes_.shown[0].text, "Screen View Error");
    EXPECT_EQ(boxes_.shown[0].window_icon, ":/images/halvermoot.png");
    EXPECT_TRUE(QFile::exists(boxes_.shown[0].window_icon));
}

TEST_F(ScreenViewMgrTest, ABoxThatReentersCleanFindsTheMapSettled) {
    qputenv("DISPLAY", ":0.0");
    ScreenViewMgr mgr(&boxes_);
    // The nested event loop of a real box runs clean() again.
    boxes_.on_show = [&] { mgr.clean(); };
    const uint32_t stations[] = {0x61, 0x62, 0x63};
    for (uint32_t station : stations) mgr.Start(station, 12, QString());
    for (uint32_t station : stations) ASSERT_TRUE(WaitUntilGone(mgr, station));
    // One more pass lets a late, surplus box arrive before the count: three views must give
    // exactly three.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes_.shown.size(), 3u);
}

}  // namespace
