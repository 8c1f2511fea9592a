// The whole path of a device's session: hvdm with the Xvfb module and its
// display bridge, hvltsd, and wyx with the test plug-ins on the fake device
// library, all in one sandbox. What is drawn on the session's X server
// reaches the device's decoded frame, a key typed on the device reaches the
// X server, and the device's end takes everything of its session down.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "build_tree.h"
#include "daemon_start.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"

namespace {

using namespace hvdm_test;

constexpr const char* kDeviceFile = "/var/tmp/device/profile";
constexpr const char* kKeyScript = "/var/tmp/device/keys";
constexpr const char* kFramePng = "/var/tmp/device/frame.png";
constexpr const char* kKeysReady = "/var/tmp/device/keys-ready";
// Serial "12345" on head 0; its segment and station queue have it as key.
constexpr uint32_t kStationId = 49380;
constexpr const char* kStationKey = "0x0000c0e4";
constexpr const char* kKeyboardEndpoint = "/run/hvxh49380k.sock";
constexpr uint32_t kStateStarted = 2;

class DeviceDesktopE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_XVFB_MODULE), "xvfb");
        InstallModuleAt(hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
        WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
        WriteFile(kDeviceFile, "serial=12345\nuser=ann\ndomain=LAB\nwidth=1024\nheight=768\ndepth=16\n");
        // "a" (set-2 scancode 1C) pressed and released once the probe has the focus.
        WriteFile(kKeyScript, std::string("wait ") + kKeysReady + "\nkey 1c f0 1c\n");
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
        before_device_ = Pids();

        SpawnOptions spawn;
        spawn.env = {std::string("HV_FAKE_DEVLIB=") + kDeviceFile, std::string("HV_TEST_VIDEO_PNG=") + kFramePng,
                     std::string("HV_TEST_INPUT_SCRIPT=") + kKeyScript};
        // -j: the device asks for no JPEG, so its frame is the screen exactly.
        wyx_ = box_.Spawn({hvtest::BuildTreePath(WYX_PROGRAM), "-s", "127.0.0.1", "-n", "0", "-j"}, spawn);
        ASSERT_TRUE(wait_until([&] { return SessionDisplay() >= 0; }, 30s)) << wyx_->Stdout() << wyx_->Stderr();
        display_ = ":" + std::to_string(SessionDisplay());
        // The bridge makes the keyboard endpoint once it mirrors the screen.
        ASSERT_TRUE(wait_until([&] { return Exists(kKeyboardEndpoint); }, 30s)) << "no display bridge";
    }

    // The display number of the station's started session; -1 while none.
    int SessionDisplay() {
        for (const ListedSession& session : ListSessions(box_))
            if (session.station_id == kStationId && session.state == kStateStarted) return session.display;
        return -1;
    }

    bool SessionListed() {
        for (const ListedSession& session : ListSessions(box_))
            if (session.station_id == kStationId) return true;
        return false;
    }

    SpawnOptions XClient() const {
        const std::string number = display_.substr(1);
        return {.uid = 0,
                .gid = 0,
                .env = {"DISPLAY=" + display_, "XAUTHORITY=/run/HalvermootDM/" + number + ".Xauthority"},
                .capture_output = true};
    }

    Process XProbe(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {hvtest::BuildTreePath(SESSION_X_PROBE)};
        argv.insert(argv.end(), args.begin(), args.end());
        return box_.Spawn(argv, XClient());
    }

    // Asks the video plug-in for its frame and waits until it is written.
    bool FreshFrame() {
        const std::string request = std::string(kFramePng) + ".request";
        WriteFile(request, "");
        return wait_until([&] { return !Exists(request); }, 30s);
    }

    std::set<int> Pids() const {
        std::set<int> pids;
        for (const auto& entry : std::filesystem::directory_iterator(box_.Path("/proc"))) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string status = ReadFile("/proc/" + name + "/status");
            if (!status.empty() && status.find("State:\tZ") == std::string::npos) pids.insert(std::stoi(name));
        }
        return pids;
    }

    std::string CommandLines(const std::set<int>& pids) const {
        std::string text;
        for (int pid : pids) {
            std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            text += std::to_string(pid) + ": " + line + "\n";
        }
        return text;
    }

    // Whether a process holds `path` open.
    bool OpenedBy(int pid, const std::string& path) const {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(box_.Path("/proc/" + std::to_string(pid) + "/fd"), error)) {
            if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
        }
        return false;
    }

    bool IpcKeyListed(const std::string& kind) {
        return box_.Run({"ipcs", kind}).Stdout().find(kStationKey) != std::string::npos;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
    std::optional<Process> wyx_;
    std::set<int> before_device_;
    std::string display_;
};

TEST_F(DeviceDesktopE2E, DecodedFrameEqualsTheScreen) {
    ASSERT_EQ(XProbe({"draw"}).Wait(30s), 0);
    // The picture travels bridge, segment, encoder, link and decoder: it is
    // there once a frame the plug-in writes equals the screen, exactly.
    std::string last_difference;
    const bool equal = wait_until(
        [&] {
            if (!FreshFrame()) return false;
            Process compare = XProbe({"compare", kFramePng});
            if (compare.Wait(30s) == 0) return true;
            last_difference = compare.Stderr();
            return false;
        },
        60s);
    EXPECT_TRUE(equal) << last_difference;
}

TEST_F(DeviceDesktopE2E, KeyTypedOnTheDeviceReachesTheXServer) {
    // Keys sent before the link holds the endpoint would be dropped.
    ASSERT_TRUE(wait_until(
        [&] {
            for (int link : children_of(box_, hvltsd_pid(box_)))
                if (OpenedBy(link, kKeyboardEndpoint)) return true;
            return false;
        },
        30s));
    Process keys = XProbe({"keys", "38", kKeysReady});
    EXPECT_EQ(keys.Wait(60s), 0) << keys.Stdout() << keys.Stderr();
}

TEST_F(DeviceDesktopE2E, DeviceEndTakesItsSessionDown) {
    ASSERT_TRUE(IpcKeyListed("-m")) << "the station's segment";
    ASSERT_TRUE(IpcKeyListed("-q")) << "the station's queue";
    wyx_->Signal(SIGTERM);
    ASSERT_TRUE(wyx_->Wait(30s).has_value());

    EXPECT_TRUE(wait_until([&] { return !SessionListed(); }, 30s)) << "session still listed";
    EXPECT_TRUE(wait_until([&] { return !IpcKeyListed("-m") && !IpcKeyListed("-q"); }, 30s))
        << box_.Run({"ipcs"}).Stdout();
    // The display's server, its bridge, the link process and the display
    // manager's session process are all gone: only what ran before the
    // device is left.
    EXPECT_TRUE(wait_until([&] { return Pids() == before_device_; }, 30s)) << "before:\n"
                                                                           << CommandLines(before_device_) << "now:\n"
                                                                           << CommandLines(Pids());
    EXPECT_FALSE(Exists("/tmp/.X11-unix/X" + display_.substr(1)));
    EXPECT_FALSE(Exists(kKeyboardEndpoint));
}

}  // namespace
