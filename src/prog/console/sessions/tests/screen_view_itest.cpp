// The screen view for real: Xvfb as the console's display and a session
// segment drawn by the synthetic producer, in a private sandbox (own IPC
// keys, own /etc/passwd with the session's user, a stand-in observer at its
// installed path that logs how it was started and its SIGINT). The view
// runs in a child of the test inside the sandbox; that child reports what
// it found wrong through a file.
// Before Qt: the segment layout has a field named like a Qt keyword.
#include "segproducer/segment_producer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/sessions/device_view.h"
#include "console/sessions/screen_view_mgr.h"
#include "sandbox.h"
#include "x_window_probe.h"

using namespace std::chrono_literals;

namespace {

// The last digit matters: the test of the console's own display passes 9 as the session's display
// number.
constexpr const char* kConsoleDisplay = ":9";
constexpr int kSessionDisplay = 12;
constexpr uint32_t kWidth = 203;  // not a multiple of 16
constexpr uint32_t kHeight = 121;
constexpr uint32_t kStation16 = 81;
constexpr uint32_t kStation24 = 82;
constexpr uint32_t kBrokenStation = 83;
constexpr const char* kObserverLog = "/tmp/observer/starts";
constexpr const char* kObserverSignals = "/tmp/observer/signals";
constexpr const char* kResult = "/tmp/scenario-result";

// Failures found inside the sandboxed child, reported by the test.
struct Findings {
    // Empty text means the scenario passed. Failures add up instead of ending the scenario, so one
    // run reports all of them.
    std::string text;
    void Check(bool ok, int line, const std::string& what) {
        if (!ok) text += "line " + std::to_string(line) + ": " + what + "\n";
    }
};
// Passes the condition's source text and line along, since a gtest failure raised in the forked
// child would not reach the parent's results.
#define FIND(findings, condition) (findings).Check((condition), __LINE__, #condition)

// Keeps the boxes instead of showing them, so no box waits for a click and a scenario can compare
// title and text.
class RecordingBoxes final : public IScreenViewBoxes {
public:
    void Show(const ScreenViewBox& box) override { shown.push_back(box); }
    std::vector<ScreenViewBox> shown;
};

// Runs the Qt event loop in small steps until `done` holds, or returns false after `ms`
// milliseconds. The condition is tested first, so one that already holds returns without handling
// any event.
bool Spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(20000);
    }
    return true;
}

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A gradient across both axes, so every row and column differs.
uint32_t Gradient(uint32_t x, uint32_t y) {
    // Dividing by the last index makes the range end at exactly 255: column 202 gives 202 * 255 /
    // 202 = 255, and column 101 gives 127.
    const uint32_t red = x * 255 / (kWidth - 1);
    const uint32_t green = y * 255 / (kHeight - 1);
    const uint32_t blue = (x + y) * 255 / (kWidth + kHeight - 2);
    return red << 16 | green << 8 | blue;
}

// What the window must show: the frame as ConvertFrame makes it for the
// window's depth, with only the bytes that carry colour compared.
bool SameAsConverted(SegmentProducer& producer, const WindowPixels& shown) {
    // An empty grab counts as a mismatch, so a caller can poll with this before the window exists.
    if (shown.rows.empty() || shown.width != producer.Width() || shown.height != producer.Height()) return false;
    const uint32_t image_pitch = shown.width * shown.bytes_per_pixel;
    std::vector<uint8_t> expected(size_t{image_pitch} * shown.height);
    // fb_offset counts units of four bytes, hence the factor.
    const auto* frame = static_cast<const uint8_t*>(producer.Base()) + producer.Record()->fb_offset * 4;
    DeviceView::ConvertFrame(frame, producer.Pitch(), producer.BitsPerPixel(), expected.data(), image_pitch,
                             shown.depth, shown.width, shown.height);
    // At depth 24 a pixel takes four bytes, but ConvertFrame sets the fourth to 0xFF and the
    // window's may differ, so three are compared.
    const int significant = shown.depth == 24 ? 3 : shown.bytes_per_pixel;
    for (size_t at = 0; at < expected.size(); at += shown.bytes_per_pixel)
        if (memcmp(&expected[at], &shown.rows[at], significant) != 0) return false;
    return true;
}

QImage ToImage(const WindowPixels& shown) {
    const QImage::Format format = shown.depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
    // A QImage built on foreign memory does not own it; the copy lets the image outlive `shown`.
    return QImage(shown.rows.data(), shown.width, shown.height, shown.width * shown.bytes_per_pixel, format).copy();
}

class ScreenViewOnXvfb : public ::testing::Test {
protected:
    void StartConsoleDisplay(int depth) {
        const std::string screen = "1024x768x" + std::to_string(depth);
        // -noreset: a viewer closing the last connection would reset the server
        // under the next one.
        server_ = box_.Spawn({"Xvfb", kConsoleDisplay, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        // A root window reported with the right depth shows that the server accepts connections
        // and took the requested screen.
        ASSERT_TRUE(hvtest::wait_until(
            [&] {
                auto run = box_.Run({"xwininfo", "-root", "-display", kConsoleDisplay}, {}, 20s);
                return run.Stdout().find("Depth: " + std::to_string(depth)) != std::string::npos;
            },
            30s))
            << server_.Stderr();

        // The session's user and the stand-in observer, inside the sandbox only.
        ASSERT_TRUE(box_.WriteFile("/etc/passwd",
                                   box_.ReadFile("/etc/passwd") + "watcher:x:4321:4321::/home/watcher:/bin/sh\n"));
        ASSERT_TRUE(box_.WriteFile("/etc/group", box_.ReadFile("/etc/group") + "watchers:x:4321:\n"));
        ASSERT_TRUE(box_.WriteFile("/tmp/observer/.keep", ""));
        chmod(box_.Path("/tmp/observer").c_str(), 0777);
        ASSERT_TRUE(box_.WriteFile("/usr/sbin/hv-observer",
                                   std::string("#!/bin/sh\n"
                                               "trap 'echo INT >> ") +
                                       kObserverSignals +
                                       "; exit 0' INT\n"
                                       "echo \"DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY uid=$(id -u) gid=$(id -g) "
                                       "args=$# pid=$$\" >> " +
                                       kObserverLog +
                                       "\n"
                                       "while :; do sleep 0.05; done\n"));
        chmod(box_.Path("/usr/sbin/hv-observer").c_str(), 0755);

        // All three segments are created sound; the scenario for the broken one damages its record
        // later.
        for (const auto& [station, bits] : {std::pair{kStation16, "16"}, {kStation24, "24"}, {kBrokenStation, "24"}})
            ASSERT_EQ(box_.Run({hvtest::Binary("hv-segproducer"), std::to_string(station), "create",
                                std::to_string(kWidth), std::to_string(kHeight), bits})
                          .Wait(0s),
                      0);
    }

    void TearDown() override {
        // The server is started for each test, so it is stopped here to free its display for the
        // next one.
        server_.Signal(SIGTERM);
        server_.Wait(10s);
    }

    // Runs `scenario` in a child inside the sandbox with a Qt core
    // application, the console's DISPLAY and a manager answering into `boxes`.
    void RunInSandbox(const std::function<void(Findings&, ScreenViewMgr&, RecordingBoxes&)>& scenario) {
        // The console's DISPLAY is set in the child alone, so the test process keeps its own
        // environment. The parent learns the outcome from the exit status and prints the findings
        // file when it is not 0.
        const pid_t child = box_.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", kConsoleDisplay, 1);
            int argc = 1;
            char name[] = "screen_view_itest";
            char* argv[] = {name, nullptr};
            Findings findings;
            {
                // Destruction runs in reverse order: the manager ends its views while the boxes
                // and the application still exist. The inner block makes this happen before the
                // findings are written, as _exit runs no destructors of locals.
                QCoreApplication app(argc, argv);
                RecordingBoxes boxes;
                ScreenViewMgr mgr(&boxes);
                scenario(findings, mgr, boxes);
            }
            std::ofstream(kResult) << findings.text;
            // _exit keeps the child from running the exit handlers and static destructors it
            // shares with the test process.
            _exit(findings.text.empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << box_.ReadFile(kResult);
    }

    hvtest::Sandbox box_;
    hvtest::Process server_;
};

class ScreenViewPixels : public ScreenViewOnXvfb, public ::testing::WithParamInterface<int> {};

// With two console depths and two frame depths, the two instances cover all four conversion pairs.
// The frame is drawn before the view starts, and the window must then match it byte for byte in
// the colour bytes.
TEST_P(ScreenViewPixels, TheWindowShowsTheConvertedFrameOfBothFrameDepths) {
    const int depth = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartConsoleDisplay(depth));
    RunInSandbox([depth](Findings& found, ScreenViewMgr& mgr, RecordingBoxes& boxes) {
        XWindowProbe probe(kConsoleDisplay);
        FIND(found, probe.Connected());
        for (uint32_t station : {kStation16, kStation24}) {
            SegmentProducer producer;
            FIND(found, producer.Attach(station));
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) producer.FillRect(x, y, 1, 1, Gradient(x, y));

            // An empty user name keeps the observer out of this test.
            mgr.Start(station, kSessionDisplay, QString());
            const std::string title = DeviceView::Title(station, "");
            WindowPixels shown;
            // The window appears and is painted some time after Start, so each pass looks it up
            // and grabs it again. Anything but exactly one window of that title counts as not
            // ready.
            FIND(found, Spin([&] {
                     const auto windows = probe.WindowsNamed(title);
                     shown = windows.size() == 1 ? probe.Grab(windows[0]) : WindowPixels{};
                     return SameAsConverted(producer, shown);
                 }));
            FIND(found, shown.depth == depth);
            const QImage image = ToImage(shown);
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
            // Guards against a blank frame matching a blank window. Steps of 7 over 203 by 121
            // pixels give 29 * 18 = 522 samples, of which more than 100 must differ.
            FIND(found, colours.size() > 100);
            const std::string png =
                "/tmp/screen-view-d" + std::to_string(depth) + "-s" + std::to_string(producer.BitsPerPixel()) + ".png";
            FIND(found, image.save(QString::fromStdString(png), "PNG"));

            mgr.Stop(station);
            // Stop may return before the view has ended, so the end is polled. Once the manager no
            // longer watches the station, its window must already be gone.
            FIND(found, Spin([&] { return !mgr.IsWatching(station); }));
            FIND(found, probe.WindowsNamed(title).empty());
        }
        FIND(found, boxes.shown.empty());
    });
    // Kept beside the test for a reviewer.
    for (const char* bits : {"16", "24"}) {
        // The name must be built just as the scenario built it, with the frame's bits taken from
        // the list here.
        const std::string name = "screen-view-d" + std::to_string(depth) + "-s" + bits + ".png";
        std::filesystem::copy_file(box_.Path("/tmp/" + name), name, std::filesystem::copy_options::overwrite_existing);
        // Loading the copy shows that the file is a readable image of the full frame size.
        const QImage kept(QString::fromStdString(name));
        EXPECT_EQ(kept.size(), QSize(kWidth, kHeight)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(ConsoleDepths, ScreenViewPixels, ::testing::Values(16, 24),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

// The pid the stand-in logged on its one start line, or -1.
int LoggedPid(const std::string& log) {
    // stoi stops at the first character that is no digit, so "pid=77" followed by a line break
    // gives 77.
    const size_t at = log.rfind("pid=");
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + 4));
}

// Follows one view through its life: started without a user, started again, given a user, given
// another, then closed from the window. Only the first user may start an observer and change the
// title.
TEST_F(ScreenViewOnXvfb, ALaterUserGetsOneObserverThatTheClosedWindowInterrupts) {
    ASSERT_NO_FATAL_FAILURE(StartConsoleDisplay(24));
    RunInSandbox([](Findings& found, ScreenViewMgr& mgr, RecordingBoxes& boxes) {
        XWindowProbe probe(kConsoleDisplay);
        const std::string before = DeviceView::Title(kStation24, "");
        const std::string after = DeviceView::Title(kStation24, "watcher");
        FIND(found, after == "Halvermoot Screen Viewer (Session 82)(User: watcher)");

        mgr.Start(kStation24, kSessionDisplay, QString());
        FIND(found, Spin([&] { return probe.WindowsNamed(before).size() == 1; }));
        mgr.Start(kStation24, kSessionDisplay, QString());  // already watched
        // Nothing signals that a second window did not come, so the test gives one 300 ms to
        // appear before it counts.
        usleep(300000);
        QCoreApplication::processEvents();
        FIND(found, probe.WindowsNamed(before).size() == 1);
        FIND(found, access(kObserverLog, F_OK) != 0);  // no user, no observer

        mgr.SetUser(kStation24, kSessionDisplay, "watcher");
        FIND(found, Spin([&] { return probe.WindowsNamed(after).size() == 1 && access(kObserverLog, F_OK) == 0; }));
        // The title and the single log line checked below show that the second name changed
        // nothing.
        mgr.SetUser(kStation24, kSessionDisplay, "someone");  // the user is known now
        usleep(300000);
        const std::string log = ReadAll(kObserverLog);
        // The prefix fixes everything up to the pid. Display :12 is the session's and not the
        // console's :9, and the authority file lies in the home from the sandbox's password file.
        FIND(found,
             log.rfind("DISPLAY=:12 XAUTHORITY=/home/watcher/.Xauthority uid=4321 gid=4321 args=0 pid=", 0) == 0);
        FIND(found, std::count(log.begin(), log.end(), '\n') == 1);
        FIND(found, probe.WindowsNamed(after).size() == 1);

        const auto windows = probe.WindowsNamed(after);
        // Asks the window to close as a window manager would, so the view ends from its own side
        // and not through Stop.
        if (!windows.empty()) probe.SendDelete(windows[0]);
        FIND(found, Spin([&] { return !mgr.IsWatching(kStation24); }));
        // Read without waiting: a view counts as watched until its observer has handled the
        // interrupt.
        FIND(found, ReadAll(kObserverSignals) == "INT\n");
        const int pid = LoggedPid(log);
        errno = 0;
        // Signal 0 only tests whether the process exists. It succeeds for a zombie too, so ESRCH
        // proves that the observer was reaped.
        FIND(found, pid > 0 && kill(pid, 0) == -1 && errno == ESRCH);  // not even a zombie
        FIND(found, probe.WindowsNamed(after).empty());
        FIND(found, boxes.shown.empty());
    });
}

TEST_F(ScreenViewOnXvfb, TheOwnDisplayAndABrokenSegmentGiveTheirBoxes) {
    ASSERT_NO_FATAL_FAILURE(StartConsoleDisplay(24));
    RunInSandbox([](Findings& found, ScreenViewMgr& mgr, RecordingBoxes& boxes) {
        mgr.Start(kStation24, 9, "watcher");  // the console's own :9
        // Checked without spinning, since the refusal must come within Start itself.
        FIND(found, !mgr.IsWatching(kStation24));
        FIND(found, boxes.shown.size() == 1 && boxes.shown[0].title == "Error" &&
                        boxes.shown[0].text == "There is no possibility to watch your own session.");

        SegmentProducer producer;
        FIND(found, producer.Attach(kBrokenStation));
        // So many rows would fill the whole mapping by themselves, and the frame starts at an
        // offset inside it, so its last rows lie outside.
        producer.Record()->height = static_cast<uint32_t>(producer.MappedSize() / producer.Pitch());  // past the end
        mgr.Start(kBrokenStation, kSessionDisplay, "watcher");
        // This failure comes from the running view, so both its end and its box are awaited,
        // unlike the refusal above.
        FIND(found, Spin([&] { return !mgr.IsWatching(kBrokenStation); }));
        FIND(found, boxes.shown.size() == 2 && boxes.shown[1].title == "Screen View" &&
                        boxes.shown[1].text == "Screen View Error");
        // A user was named in both calls, yet neither failed view may have started an observer.
        FIND(found, access(kObserverLog, F_OK) != 0);
        XWindowProbe probe(kConsoleDisplay);
        FIND(found, probe.WindowsNamed(DeviceView::Title(kBrokenStation, "watcher")).empty());
    });
}

// Uses a manager of its own instead of the one it is handed, because it has to destroy it within
// the scenario.
TEST_F(ScreenViewOnXvfb, DestroyingTheManagerEndsItsViewsAndObservers) {
    ASSERT_NO_FATAL_FAILURE(StartConsoleDisplay(24));
    RunInSandbox([](Findings& found, ScreenViewMgr&, RecordingBoxes&) {
        XWindowProbe probe(kConsoleDisplay);
        const std::string title = DeviceView::Title(kStation16, "watcher");
        // Declared outside the inner block so that the boxes outlive the manager that holds a
        // pointer to them.
        RecordingBoxes boxes;
        {
            ScreenViewMgr mgr(&boxes);
            mgr.Start(kStation16, kSessionDisplay, "watcher");  // a user from the start
            FIND(found, Spin([&] { return probe.WindowsNamed(title).size() == 1 && access(kObserverLog, F_OK) == 0; }));
        }
        // No wait here: the destructor must not return before the observer has logged its
        // interrupt and been reaped.
        FIND(found, ReadAll(kObserverSignals) == "INT\n");
        const int pid = LoggedPid(ReadAll(kObserverLog));
        errno = 0;
        FIND(found, pid > 0 && kill(pid, 0) == -1 && errno == ESRCH);
        // The window is polled, as the X server may drop it slightly after the manager is gone.
        FIND(found, Spin([&] { return probe.WindowsNamed(title).empty(); }));
        FIND(found, boxes.shown.empty());
    });
}

}  // namespace
