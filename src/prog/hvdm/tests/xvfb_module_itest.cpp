// hvdm with the Xvfb module in a private sandbox: a real X server per display.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "build_tree.h"
#include "dm_sandbox.h"

namespace hvdm_test {
namespace {

// Drives the daemon end to end: each test starts it in the sandbox, asks for displays over the bus
// and then judges them from outside, by connecting with xdpyinfo and by reading /proc and the X
// lock files. SetUp has to install the module and write dm.conf before StartDaemon, or the daemon
// would have no Xvfb module to load. Displays are numbered from :100, and the authority file and
// the lock file are both found by that number.
class XvfbDisplay : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_XVFB_MODULE), "xvfb");
        WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
    }

    // Exit status 0 means that the X server accepted the connection, so callers use it as the
    // proof that a display serves or refuses. The cookie comes only from the file named in
    // `authority`.
    Process Xdpyinfo(const std::string& display, const std::string& authority) {
        return box_.Run({"xdpyinfo", "-display", display},
                        {.uid = 0, .gid = 0, .env = {"XAUTHORITY=" + authority}, .capture_output = true});
    }

    // The X server writes its process id as text padded with blanks, which atoi skips. A file
    // without a number gives 0, so a caller checks for more than 0 before using it as a process.
    int ServerPid(int display) { return atoi(ReadFile("/tmp/.X" + std::to_string(display) + "-lock").c_str()); }

    std::string CommandLine(int pid) {
        std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        // The kernel ends each argument with a NUL. With blanks instead, an option and its value
        // can be searched as one text such as " -nolisten tcp ", even at the end of the line.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        return cmdline;
    }

    // Every process in the sandbox that descends from `root`, `root` included.
    std::vector<int> Tree(int root) {
        std::vector<int> tree = {root};
        // The list grows while it is walked, so an index is used: push_back may move the elements
        // and would invalidate iterators. With 10 the parent of 11 and 11 the parent of 12, it
        // goes {10}, {10, 11}, {10, 11, 12}.
        for (size_t i = 0; i < tree.size(); ++i) {
            for (int child : ChildrenOf(tree[i])) tree.push_back(child);
        }
        return tree;
    }
};

TEST_F(XvfbDisplay, DisplayServesAtTheStationSizeAndStopLeavesNothing) {
    Process daemon = StartDaemon();
    // Watching begins before the display is asked for, since the bus does not repeat a signal for
    // a late listener.
    WatchSignals();
    ASSERT_EQ(StartDisplay("5001", ""), ":100");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 30s));

    const std::string authority = "/run/HalvermootDM/100.Xauthority";
    struct stat file = {};
    ASSERT_EQ(stat(box_.Path(authority).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    Process info = Xdpyinfo(":100", authority);
    ASSERT_EQ(info.Wait(0ms), 0) << info.Stderr();
    // No segment for this station yet: the default mode.
    EXPECT_NE(info.Stdout().find("dimensions:    1024x768 pixels"), std::string::npos) << info.Stdout();
    EXPECT_NE(info.Stdout().find("depth of root window:    16 planes"), std::string::npos);

    // /dev/null reads as an empty authority file, so this client offers no cookie at all.
    Process without_cookie = Xdpyinfo(":100", "/dev/null");
    EXPECT_NE(without_cookie.Wait(0ms), 0) << "the server must want the cookie";

    int server = ServerPid(100);
    ASSERT_GT(server, 0);
    EXPECT_NE(CommandLine(server).find(" -nolisten tcp "), std::string::npos) << CommandLine(server);
    std::vector<int> children = ChildrenOf(DaemonPid());
    ASSERT_EQ(children.size(), 1u);
    // Taken while the display runs: once the parents have ended, the descendants can no longer be
    // found from the daemon.
    std::vector<int> session = Tree(children[0]);
    EXPECT_NE(std::find(session.begin(), session.end(), server), session.end());

    ASSERT_TRUE(StopDisplay(":100").Ok());
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100"));
    EXPECT_TRUE(wait_until(
        [&] { return std::none_of(session.begin(), session.end(), [&](int pid) { return ProcessExists(pid); }); },
        10s));
    EXPECT_TRUE(ChildrenOf(DaemonPid()).empty());
    std::vector<std::string> names = ProcessNames();
    // An empty process list would let the loop below pass without checking anything; finding the
    // signal watcher, which still runs, rules that out.
    EXPECT_NE(std::find(names.begin(), names.end(), "dm_signal_watch"), names.end()) << "the scan sees the sandbox";
    for (const std::string& name : names) {
        EXPECT_TRUE(name != "Xvfb" && name != "xkbcomp" && name != "sh") << name << " is left";
    }
    EXPECT_FALSE(Exists(authority));
    Process gone = Xdpyinfo(":100", authority);
    EXPECT_NE(gone.Wait(0ms), 0);
}

// Network stations have ids of serial << 2 | head, far beyond 16 bits.
TEST_F(XvfbDisplay, DisplayTakesTheModeOfTheStationSegment) {
    const std::string station_ids[] = {
        "4660",
        std::to_string(0x2A1B2C3Du << 2 | 1),  // serial 0x2A1B2C3D, head 1: above 2^31
    };
    Process daemon = StartDaemon();
    WatchSignals();
    for (size_t i = 0; i < std::size(station_ids); ++i) {
        const std::string& station = station_ids[i];
        const std::string display = ":" + std::to_string(100 + i);
        // The segment exists before the display is started, and its 800x600 at 24 planes differs
        // from the default 1024x768 at 16, so a fallback to the default cannot pass.
        Process segment = box_.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), station, "create", "800", "600", "24"});
        ASSERT_EQ(segment.Wait(0ms), 0) << segment.Stderr();
        ASSERT_EQ(StartDisplay(station, ""), display);
        ASSERT_TRUE(SawSignal("DisplayStarted", display, 30s));
        Process info = Xdpyinfo(display, "/run/HalvermootDM/" + std::to_string(100 + i) + ".Xauthority");
        ASSERT_EQ(info.Wait(0ms), 0) << info.Stderr();
        EXPECT_NE(info.Stdout().find("dimensions:    800x600 pixels"), std::string::npos)
            << "station " << station << ": " << info.Stdout();
        EXPECT_NE(info.Stdout().find("depth of root window:    24 planes"), std::string::npos) << station;
    }
}

// hvdm killed without its SIGTERM path: its sessions and X servers end with
// it, and a restarted hvdm hands out a display that serves.
TEST_F(XvfbDisplay, KilledDaemonTakesItsDisplaysAlongAndARestartServes) {
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("1", ""), ":100");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 30s));
    std::vector<int> children = ChildrenOf(DaemonPid());
    ASSERT_EQ(children.size(), 1u);
    // Recorded before the kill, because orphans get a new parent and would drop out of the
    // daemon's tree.
    std::vector<int> session = Tree(children[0]);
    ASSERT_GT(session.size(), 1u) << "the session and its X server";

    daemon.Signal(SIGKILL);
    daemon.Wait(10s);
    EXPECT_TRUE(wait_until(
        [&] { return std::none_of(session.begin(), session.end(), [&](int pid) { return ProcessExists(pid); }); },
        15s));

    Process again = StartDaemon();
    // No fixed number is expected here; the authority path and the lock file are derived from
    // whatever display is returned, ":100" giving "100".
    std::optional<std::string> display = StartDisplay("2", "");
    ASSERT_TRUE(display.has_value());
    const std::string authority = "/run/HalvermootDM/" + display->substr(1) + ".Xauthority";
    EXPECT_TRUE(wait_until([&] { return Xdpyinfo(*display, authority).Wait(0ms) == 0; }, 30s))
        << *display << " does not serve";
    // Served by the new daemon's X server, not one left from before.
    std::vector<int> now = ChildrenOf(DaemonPid());
    ASSERT_EQ(now.size(), 1u);
    std::vector<int> tree = Tree(now[0]);
    EXPECT_NE(std::find(tree.begin(), tree.end(), ServerPid(std::stoi(display->substr(1)))), tree.end());
}

TEST_F(XvfbDisplay, TwoServersRunSideBySide) {
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("1", ""), ":100");
    ASSERT_EQ(StartDisplay("2", ""), ":101");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 30s));
    ASSERT_TRUE(SawSignal("DisplayStarted", ":101", 30s));
    // Noted before the other display stops, so that the check below is about this very process and
    // not a replacement.
    int first = ServerPid(100);

    ASSERT_TRUE(StopDisplay(":101").Ok());
    EXPECT_TRUE(SawSignal("DisplayStopped", ":101"));
    EXPECT_TRUE(ProcessExists(first));
    Process info = Xdpyinfo(":100", "/run/HalvermootDM/100.Xauthority");
    EXPECT_EQ(info.Wait(0ms), 0) << info.Stderr();

    // The number comes back only once the old server is gone.
    EXPECT_TRUE(wait_until([&] { return ChildrenOf(DaemonPid()).size() == 1; }, 10s));
    // Expecting :101 again, not :102, shows that a stopped display's number is released while :100
    // stays in use.
    ASSERT_EQ(StartDisplay("3", ""), ":101");
    EXPECT_TRUE(SawSignal("DisplayStarted", ":101", 30s));
}

}  // namespace
}  // namespace hvdm_test
