// hvdm with the Xorg module in a private sandbox: a real Xorg server (dummy
// video) per station display that reads the station's keyboard and mouse
// endpoints through the terminal's input drivers, with the display bridge
// beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "build_tree.h"
#include "dm_sandbox.h"
#include "hvxhid.h"
#include "xorg_server.h"

namespace hvdm_test {
namespace {

// The station number recurs in the two endpoint paths and in the expected configuration text, and
// the 100 in the authority and folder paths is the first display number; change them together.
constexpr const char* kStation = "5001";
constexpr const char* kAuthority = "/run/HalvermootDM/100.Xauthority";
constexpr const char* kConfigFolder = "/run/HalvermootDM/xorg-100";
constexpr const char* kKeyboardPath = "/run/hvxh5001k.sock";
constexpr const char* kMousePath = "/run/hvxh5001m.sock";

class XorgDisplay : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_XORG_MODULE), "xorg");
        InstallModuleAt(hvtest::BuildTreePath(HVDM_BRIDGE), "/usr/lib/sdm/hv-displaybridge");
        for (const std::string& driver :
             {hvtest::BuildTreePath(HVDM_KEYBOARD_DRIVER), hvtest::BuildTreePath(HVDM_MOUSE_DRIVER)}) {
            // The driver keeps its built file name, which becomes its name in the server's input
            // module folder.
            InstallModuleAt(driver, "/usr/lib/xorg/modules/input/" + std::filesystem::path(driver).filename().string());
        }
        WriteFile("/etc/halvermoot/dm.conf", "module=xorg\n");
    }

    // The segment is created before the daemon starts, and its 800 by 600 size is what the test
    // later expects as the screen's dimensions. The long wait covers the start of a real Xorg
    // server, whose log is shown on failure.
    void StartStationDisplay() {
        Process segment =
            box_.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), kStation, "create", "800", "600", "24"});
        ASSERT_EQ(segment.Wait(0ms), 0) << segment.Stderr();
        daemon_.emplace(StartDaemon());
        WatchSignals();
        ASSERT_EQ(StartDisplay(kStation, ""), ":100");
        ASSERT_TRUE(SawSignal("DisplayStarted", ":100", 60s)) << ReadFile("/var/log/Xorg.100.log");
    }

    Process Xdpyinfo(const std::string& authority) {
        return box_.Run({"xdpyinfo", "-display", ":100"},
                        {.uid = 0, .gid = 0, .env = {"XAUTHORITY=" + authority}, .capture_output = true});
    }

    // Sends one record as the terminal side would. Opening a FIFO for writing with O_NONBLOCK
    // fails with ENXIO while nobody reads it, so the assertion on the descriptor also shows that a
    // reader has the endpoint open; without the flag the test would hang there instead.
    void Write(const char* path, const HvxhidRecord& record) {
        HvxhidEndpoint endpoint{};
        endpoint.descriptor = open(box_.Path(path).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(endpoint.descriptor, 0) << path << ": " << strerror(errno);
        char error[HVXHID_ERROR_SIZE] = "";
        EXPECT_TRUE(hvxhid_send_record(&endpoint, &record, error)) << error;
        close(endpoint.descriptor);
    }

    // Names are compared whole, and the kernel keeps only 15 characters of them, so longer program
    // names must be given cut.
    bool Running(const std::string& name) {
        const std::vector<std::string> names = ProcessNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Held in the fixture so that the daemon outlives StartStationDisplay, where it is started.
    std::optional<Process> daemon_;
};

TEST_F(XorgDisplay, StationDisplayReadsTheTerminalInputAndStopLeavesNothing) {
    StartStationDisplay();
    const std::vector<std::string> auth = {std::string("XAUTHORITY=") + kAuthority};

    Process info = Xdpyinfo(kAuthority);
    ASSERT_EQ(info.Wait(0ms), 0) << info.Stderr();
    EXPECT_NE(info.Stdout().find("dimensions:    800x600 pixels"), std::string::npos) << info.Stdout();
    // An empty authority file offers no cookie, so a successful connection here would mean that
    // the server admits clients without one.
    EXPECT_NE(Xdpyinfo("/dev/null").Wait(0ms), 0) << "the server must want the cookie";

    struct stat folder {};
    ASSERT_EQ(stat(box_.Path(kConfigFolder).c_str(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: owner only.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const std::string config = ReadFile(std::string(kConfigFolder) + "/xorg.conf");
    // The option is expected twice, matching the keyboard and mouse drivers that SetUp installs.
    EXPECT_EQ(hvtest::count_of(config, "Option \"HalvermootSession\" \"5001\"\n"), 2u) << config;
    // "hv-displaybridge" has 16 characters, one more than the kernel keeps, hence the missing last
    // letter.
    EXPECT_TRUE(wait_until([&] { return Running("hv-displaybridg"); }, 20s));

    // The server's own drivers read the endpoints; the bridge left the
    // keyboard's FIFO to the driver.
    hvtest::KeyProbe keys(box_, ":100", auth);
    // The probe must be ready before the key is written, or the press could pass before it
    // listens.
    ASSERT_TRUE(keys.WaitReady()) << keys.Output();
    HvxhidRecord key{};
    key.command = HVXHID_CMD_KEYBOARD;
    // The count covers the three scancodes filled in below; the rest of the record stays zero.
    key.u.keyboard.count = 3;
    key.u.keyboard.scancodes[0] = 0x1C;
    key.u.keyboard.scancodes[1] = 0xF0;
    key.u.keyboard.scancodes[2] = 0x1C;
    Write(kKeyboardPath, key);
    EXPECT_TRUE(keys.WaitForLine("KeyPress 38")) << keys.Output();

    HvxhidRecord mouse{};
    mouse.command = HVXHID_CMD_MOUSE;
    mouse.u.mouse.x = 100;
    mouse.u.mouse.y = 50;
    Write(kMousePath, mouse);
    // The pointer moves some time after the write, so its position is polled until it equals the
    // record's x and y.
    EXPECT_TRUE(wait_until([&] { return hvtest::query_pointer(box_, ":100", auth) == "100 50"; }, 20s))
        << hvtest::query_pointer(box_, ":100", auth);

    ASSERT_TRUE(StopDisplay(":100").Ok());
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100", 30s));
    // The process checks poll, while the file checks below look once, so they come after both
    // processes have gone.
    EXPECT_TRUE(wait_until([&] { return !Running("Xorg") && !Running("hv-displaybridg"); }, 20s));
    EXPECT_FALSE(Exists(kConfigFolder));
    EXPECT_FALSE(Exists(kAuthority));
    EXPECT_FALSE(Exists(kKeyboardPath));
    EXPECT_FALSE(Exists(kMousePath));
}

// StartDisplay still answers with a number, so the refusal shows only in what does not follow: no
// start signal, no server and no configuration folder. Waiting for the absent signal takes the
// full 3 seconds, which also gives a wrongly started server time to appear before the checks.
TEST_F(XorgDisplay, DeviceThatNamesNoStationGetsNoServer) {
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("console", ""), ":100");
    EXPECT_FALSE(SawSignal("DisplayStarted", ":100", 3s));
    EXPECT_FALSE(Running("Xorg"));
    EXPECT_FALSE(Exists(kConfigFolder));
}

}  // namespace
}  // namespace hvdm_test
