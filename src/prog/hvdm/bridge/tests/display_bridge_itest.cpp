// hvdm with the Xvfb module and the display bridge in a private sandbox: a
// station segment, a real X server for it, and an X client drawing on it.
#include <syslog.h>

#include <filesystem>
#include <sstream>

#include "build_tree.h"
#include "dm_sandbox.h"

namespace hvdm_test {
namespace {

class BridgedDisplay : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_XVFB_MODULE), "xvfb");
        InstallModuleAt(hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
        WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
    }

    // Makes the station's segment and starts a display for it; the display id.
    std::string StartBridged(const std::string& station, const std::string& mode) {
        std::istringstream sizes(mode);
        std::string width, height, bits;
        sizes >> width >> height >> bits;
        Process segment =
            box_.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), station, "create", width, height, bits});
        EXPECT_EQ(segment.Wait(0ms), 0) << segment.Stderr();
        std::optional<std::string> display = StartDisplay(station, "");
        EXPECT_TRUE(display.has_value());
        if (!display) return "";
        EXPECT_TRUE(SawSignal("DisplayStarted", *display, 30s));
        return *display;
    }

    Process Probe(const std::string& station, const std::string& display, const std::vector<std::string>& command) {
        std::vector<std::string> argv = {hvtest::BuildTreePath(HV_BRIDGE_PROBE_PATH), station, display};
        argv.insert(argv.end(), command.begin(), command.end());
        const std::string authority = "XAUTHORITY=/run/HalvermootDM/" + display.substr(1) + ".Xauthority";
        return box_.Run(argv, {.uid = 0, .gid = 0, .env = {authority}, .capture_output = true}, 60s);
    }

    // Process ids of running display bridges in the sandbox.
    std::vector<int> Bridges() {
        std::vector<int> pids;
        for (const auto& entry : std::filesystem::directory_iterator(box_.Path("/proc"))) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string name = ReadFile("/proc/" + pid + "/comm");
            const std::string state = ReadFile("/proc/" + pid + "/stat");
            if (name.rfind("hv-displaybridg", 0) == 0 && state.find(") Z") == std::string::npos)
                pids.push_back(std::stoi(pid));
        }
        return pids;
    }

    bool BridgeLogged(const std::string& part) {
        return box_.WaitForLog(
            [&](const SyslogRecord& r) {
                return r.ident == "hv-displaybridge" && r.message.find(part) != std::string::npos;
            },
            30s);
    }

    // hvdm and one bridged display of the mode for station 5001, with its
    // bridge running; the display id.
    std::string OneBridgedDisplay(const std::string& mode) {
        daemon_ = StartDaemon();
        WatchSignals();
        const std::string display = StartBridged("5001", mode);
        EXPECT_TRUE(BridgeLogged("mirroring display " + display)) << "no bridge for " << display;
        EXPECT_EQ(Bridges().size(), 1u);
        return display;
    }

    std::optional<Process> daemon_;
};

// At each depth the devices take: the frame buffer equals XGetImage of the
// screen in the segment's layout, just the touched cells are marked, and
// the change counter moved.
TEST_F(BridgedDisplay, FilledRectanglesReachTheFrameBufferWithTheirCells) {
    Process daemon = StartDaemon();
    WatchSignals();
    const struct {
        const char* station;
        const char* mode;
    } cases[] = {{"5001", "1024 768 24"}, {"5002", "800 600 16"}, {"5003", "640 480 8"}};
    for (const auto& c : cases) {
        const std::string display = StartBridged(c.station, c.mode);
        ASSERT_FALSE(display.empty());
        Process probe = Probe(c.station, display, {"fill"});
        EXPECT_EQ(probe.Wait(0ms), 0) << c.mode << ": " << probe.Stderr();
    }
}

TEST_F(BridgedDisplay, CursorShapeAndPositionFollowTheXCursor) {
    const std::string display = OneBridgedDisplay("1024 768 16");
    Process probe = Probe("5001", display, {"cursor"});
    EXPECT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
}

// Xvfb shrinks its screen through RandR; the whole screen follows at the new pitch.
TEST_F(BridgedDisplay, ScreenSizeChangeReachesTheModeFields) {
    const std::string display = OneBridgedDisplay("1024 768 24");
    Process probe = Probe("5001", display, {"resize", "800", "600"});
    EXPECT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
}

TEST_F(BridgedDisplay, StoppingTheDisplayEndsTheBridgeAndLeavesTheSegment) {
    const std::string display = OneBridgedDisplay("1024 768 16");
    ASSERT_TRUE(StopDisplay(display).Ok());
    EXPECT_TRUE(SawSignal("DisplayStopped", display));
    EXPECT_TRUE(wait_until([&] { return Bridges().empty(); }, 15s));
    // SIGTERM or the closed display, whichever it sees first, ends it cleanly.
    EXPECT_TRUE(BridgeLogged("; ending"));
    EXPECT_EQ(Probe("5001", "-", {"exists"}).Wait(0ms), 0) << "the segment belongs to its owner";
}

TEST_F(BridgedDisplay, VanishedSegmentEndsTheBridgeButNotTheDisplay) {
    const std::string display = OneBridgedDisplay("1024 768 16");
    ASSERT_EQ(Probe("5001", "-", {"remove"}).Wait(0ms), 0);
    EXPECT_TRUE(BridgeLogged("the segment of station 5001 is gone"));
    EXPECT_TRUE(wait_until([&] { return Bridges().empty(); }, 15s));
    Process info = box_.Run({"xdpyinfo", "-display", display},
                            {.uid = 0,
                             .gid = 0,
                             .env = {"XAUTHORITY=/run/HalvermootDM/" + display.substr(1) + ".Xauthority"},
                             .capture_output = true});
    EXPECT_EQ(info.Wait(0ms), 0) << "the display still serves";
}

}  // namespace
}  // namespace hvdm_test
