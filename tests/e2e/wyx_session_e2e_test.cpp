// The device's protocol client against the real daemons: wyx, on the fake
// device library, completes the handshake with hvltsd and gets a session.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "daemon_start.h"
#include "dm_sandbox.h"

namespace {

using namespace hvdm_test;

constexpr const char* kDeviceFile = "/var/tmp/wyx/device.ini";
constexpr const char* kFramePng = "/var/tmp/wyx/frame.png";
// Serial "12345" on head 0: station id 49380.
constexpr uint32_t kStationId = 49380;
constexpr uint32_t kStateStarted = 2;

class WyxSessionE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(HVDM_TEST_MODULE, "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        WriteFile(kDeviceFile, "serial=12345\nuser=ann\ndomain=LAB\nhead_log=/var/tmp/wyx/heads\n");
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    Process StartWyx(std::vector<std::string> options) {
        options.insert(options.begin(), WYX_PROGRAM);
        SpawnOptions spawn;
        spawn.env = {std::string("HV_FAKE_DEVLIB=") + kDeviceFile, std::string("HV_TEST_VIDEO_PNG=") + kFramePng};
        return box_.Spawn(options, spawn);
    }

    // Whether the daemon lists the station's session as started.
    bool SessionStarted() {
        Process probe = box_.Run({Binary("netapi_sessions_probe")});
        std::istringstream lines(probe.Stdout());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            uint32_t station_id = 0, state = 0;
            if (words >> station_id >> state && station_id == kStationId && state == kStateStarted) return true;
        }
        return false;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

TEST_F(WyxSessionE2E, HandshakeCompletesAndTheSessionIsListed) {
    Process wyx = StartWyx({"-s", "127.0.0.1", "-n", "0"});
    EXPECT_TRUE(wait_until([&] { return wyx.Stdout().find("*** MAY_RUN command!!!") != std::string::npos; }, 30s))
        << wyx.Stdout() << wyx.Stderr();
    EXPECT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << wyx.Stdout();
    // "/var/run" is a link to "/run", which a host path would not follow.
    EXPECT_EQ(ReadFile("/run/wyx0"), "Server: 127.0.0.1\n");

    // The link process goes away: wyx sees the server close between
    // messages, ends with code 6, hands the head back and removes its file.
    for (int link : children_of(box_, hvltsd_pid(box_))) box_.Run({"kill", "-9", std::to_string(link)});
    EXPECT_EQ(wyx.Wait(60s), 6) << wyx.Stdout();
    EXPECT_EQ(ReadFile("/var/tmp/wyx/heads"), "release 0\n");
    EXPECT_FALSE(Exists("/run/wyx0"));
    EXPECT_TRUE(Exists(kFramePng)) << "the plug-ins were loaded from beside wyx and stopped";
}

TEST_F(WyxSessionE2E, UnreachableServerEndsWithFour) {
    Process wyx = StartWyx({"-s", "127.0.0.1", "-p", "1", "-n", "3"});
    EXPECT_EQ(wyx.Wait(30s), 4);
    EXPECT_NE(wyx.Stdout().find("Can't establish connection to server"), std::string::npos);
    EXPECT_EQ(ReadFile("/var/tmp/wyx/heads"), "release 3\n");
    EXPECT_FALSE(Exists("/run/wyx3"));
}

}  // namespace
