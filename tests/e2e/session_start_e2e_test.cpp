// The first whole session: a device test client connects to the real hvltsd,
// which asks the real hvdm (with its recording test module) for the display,
// all inside a private sandbox with its own bus, network and SysV objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"
#include "pam_wrapper_env.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
// Serial "0001234" on head 0: station 1234, station id 4936.
constexpr const char* kSerial = "0001234";
constexpr uint32_t kStationId = 4936;
constexpr uint32_t kStateStarted = 2;

class SessionStartE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    }

    void StartAll(const std::vector<std::string>& daemon_env = {}, bool display_manager = true) {
        if (display_manager) hvdm_ = StartDaemon();
        SpawnOptions options;
        options.env = daemon_env;
        hvltsd_ = spawn_hvltsd(box_, options);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    std::unique_ptr<hvdev::DeviceTestClient> Connect() {
        int fd = box_.ConnectTcp(kDevicePort);
        EXPECT_GE(fd, 0);
        return fd >= 0 ? std::make_unique<hvdev::DeviceTestClient>(fd) : nullptr;
    }

    static hvdev::DeviceProfile Profile(const std::string& serial = kSerial, uint32_t width = 1024,
                                        uint32_t height = 768, uint32_t depth = 16) {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = serial;
        profile.descriptor.width = width;
        profile.descriptor.height = height;
        profile.descriptor.depth = depth;
        return profile;
    }

    std::vector<ListedSession> Sessions() { return ListSessions(box_); }

    // Started, with a display (`display`, or any for -1).
    bool SessionListed(uint32_t station_id, int display = -1) {
        for (const ListedSession& s : Sessions()) {
            if (s.station_id == station_id && s.state == kStateStarted && s.display > 0 &&
                (display < 0 || s.display == display) && s.display_text == ":" + std::to_string(s.display))
                return true;
        }
        return false;
    }

    // Whether a SysV object with this key exists in the sandbox ("shm" or "msg").
    bool SysvKeyExists(const char* kind, uint32_t key) {
        Process cat = box_.Run({"cat", std::string("/proc/sysvipc/") + kind});
        std::istringstream lines(cat.Stdout());
        std::string line;
        std::getline(lines, line);  // the column names
        for (long found; lines >> found; std::getline(lines, line)) {
            if (found == static_cast<long>(key)) return true;
        }
        return false;
    }

    size_t CallCount(const std::string& prefix) {
        std::istringstream lines(ReadFile(kCalls));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);) count += line.rfind(prefix, 0) == 0;
        return count;
    }

    // The displays the test module has started and not yet stopped.
    std::set<int> RunningDisplays() {
        std::map<int, int> started;  // display number: starts minus stops
        std::istringstream lines(ReadFile(kCalls));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string call, device, device_id, session_id;
            int display = 0;
            if (!(words >> call)) continue;
            if (call == "start" && words >> device >> device_id >> session_id >> display) ++started[display];
            if (call == "stop" && words >> display) --started[display];
        }
        std::set<int> running;
        for (const auto& [display, count] : started)
            if (count > 0) running.insert(display);
        return running;
    }

    // Devices that handshake at the same time, each from its own loopback
    // address as devices on a network do; null where a device failed.
    std::vector<std::unique_ptr<hvdev::DeviceTestClient>> ConnectAtOnce(const std::vector<std::string>& serials) {
        std::vector<std::unique_ptr<hvdev::DeviceTestClient>> devices(serials.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < serials.size(); ++i) {
            threads.emplace_back([&, i] {
                const std::string from = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(10 + i % 200);
                const int fd = box_.ConnectTcp(kDevicePort, from.c_str());
                if (fd < 0) return;
                auto device = std::make_unique<hvdev::DeviceTestClient>(fd);
                // Many handshakes at once on a loaded machine: a generous bound.
                if (device->Handshake(Profile(serials[i], 640, 480), {}, 120s).accepted) devices[i] = std::move(device);
            });
        }
        for (std::thread& thread : threads) thread.join();
        return devices;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

TEST_F(SessionStartE2E, DeviceGetsASessionAndLosesItWhenItCloses) {
    StartAll();
    auto device = Connect();
    ASSERT_TRUE(device);
    const hvdev::HandshakeResult handshake = device->Handshake(Profile());
    ASSERT_TRUE(handshake.accepted) << handshake.failure << handshake.critical_text;

    EXPECT_TRUE(wait_until([&] { return SessionListed(kStationId, 100); }, 30s)) << ReadFile(kCalls);
    // The device, device id and session id as the link asks for them, with no mode.
    EXPECT_EQ(CallCount("start 4936 P-4936 4936 100 "), 1u) << ReadFile(kCalls);
    EXPECT_TRUE(SysvKeyExists("shm", kStationId));
    EXPECT_TRUE(SysvKeyExists("msg", kStationId));

    device->Close();
    EXPECT_TRUE(wait_until([&] { return Sessions().empty(); }, 30s));
    EXPECT_TRUE(wait_until([&] { return CallCount("stop 100 ") == 1; }, 30s)) << ReadFile(kCalls);
    EXPECT_TRUE(
        wait_until([&] { return !SysvKeyExists("shm", kStationId) && !SysvKeyExists("msg", kStationId); }, 30s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CallCount("stop "), 1u) << "the display is stopped once";
}

TEST_F(SessionStartE2E, FailuresReachTheDeviceAsTexts) {
    struct Case {
        const char* what;
        hvdev::DeviceProfile profile;
        const char* text;
    };
    const Case cases[] = {
        {"display start fails", Profile(), "TS ERROR - STARTING DISPLAY HAS FAILED !"},
        {"serial without a station number", Profile("ABCDEF"), "TS ERROR - UNKNOWN ERROR (c000000d)"},
        {"serial that overflows", Profile("9999999999"), "TS ERROR - UNKNOWN ERROR (c000000d)"},
        {"screen wider than the cell map", Profile(kSerial, 4000, 768), "TS ERROR - UNKNOWN ERROR (c000000d)"},
        {"screen that overflows the frame buffer", Profile(kSerial, 1920, 1200, 24),
         "TS ERROR - UNKNOWN ERROR (c000000d)"},
    };
    // Every display start fails: no display manager serves the bus.
    StartAll({}, false);
    for (const Case& c : cases) {
        auto device = Connect();
        ASSERT_TRUE(device);
        const hvdev::HandshakeResult handshake = device->Handshake(c.profile);
        ASSERT_TRUE(handshake.accepted) << c.what << ": " << handshake.failure;
        EXPECT_EQ(device->WaitForCriticalText(5s).value_or("(none)"), c.text) << c.what;
        EXPECT_TRUE(device->WaitClosed(15s)) << c.what << ": the link ends";
        EXPECT_TRUE(wait_until([&] { return Sessions().empty(); }, 30s)) << c.what;
    }
}

TEST_F(SessionStartE2E, AutomaticLogInFromTheDevicesPassword) {
    const std::string module = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=/etc/pam-test/passdb\n";
    WriteFile("/etc/pam-test/passdb", "alice:secret:passwd\n");
    WriteFile("/etc/pam-test/passwd", "auth required " + module + "account required " + module);
    StartAll(pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, "/etc/pam-test"));
    struct Case {
        const char* what;
        const char16_t* password;
        const char* file;  // null: none
    };
    const Case cases[] = {
        {"right password", u"secret", "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n"},
        {"wrong password", u"wrong", nullptr},
        {"no password", u"", "[P-4936]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n"},
    };
    // "/var/run" is a link to "/run", which a host path would not follow.
    const std::string runtime = "/run/lts/P-4936.autologin";
    for (const Case& c : cases) {
        hvdev::DeviceProfile profile = Profile();
        profile.descriptor.user_name = u"alice";
        profile.descriptor.password = c.password;
        profile.descriptor.logon_mode = 1;
        auto device = Connect();
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->Handshake(profile).accepted) << c.what;
        ASSERT_TRUE(wait_until([&] { return SessionListed(kStationId); }, 30s)) << c.what;
        if (c.file) {
            EXPECT_EQ(ReadFile(runtime), c.file) << c.what;
        } else {
            EXPECT_FALSE(Exists(runtime)) << c.what;
        }
        device->Close();
        EXPECT_TRUE(wait_until([&] { return Sessions().empty(); }, 30s)) << c.what;
    }
}

TEST_F(SessionStartE2E, SameSerialAgainReplacesTheSession) {
    StartAll();
    auto first = Connect();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Handshake(Profile()).accepted);
    ASSERT_TRUE(wait_until([&] { return SessionListed(kStationId, 100); }, 30s));

    auto second = Connect();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Handshake(Profile()).accepted);
    // The old link is told to end; its end must not take the new session along.
    EXPECT_TRUE(first->WaitClosed(30s));
    EXPECT_TRUE(wait_until([&] { return CallCount("start 4936 ") == 2 && CallCount("stop ") == 1; }, 30s))
        << ReadFile(kCalls);
    EXPECT_TRUE(wait_until([&] { return SessionListed(kStationId); }, 30s)) << ReadFile(kCalls);
    std::this_thread::sleep_for(500ms);
    const std::vector<ListedSession> sessions = Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(SessionListed(kStationId)) << "still listed after the old link has ended";
    EXPECT_TRUE(SysvKeyExists("shm", kStationId));
    EXPECT_TRUE(SysvKeyExists("msg", kStationId));

    second->Close();
    EXPECT_TRUE(wait_until([&] { return Sessions().empty(); }, 30s));
}

// Devices of one serial that connect at once replace each other's sessions
// while those are still starting: whichever link wins, the station ends up
// with one session, and no display runs on without a session to stop it.
TEST_F(SessionStartE2E, ABurstOfOneSerialLeavesNoDisplayWithoutASession) {
    StartAll();
    constexpr size_t kDevices = 8;
    for (int burst = 1; burst <= 3; ++burst) {
        auto devices = ConnectAtOnce(std::vector<std::string>(kDevices, kSerial));
        const auto consistent = [&] {
            const std::vector<ListedSession> sessions = Sessions();
            if (sessions.size() != 1 || !SessionListed(kStationId)) return false;
            size_t closed = 0;
            for (auto& device : devices) {
                // A link that lost the race reports it; the device then closes.
                if (device && device->WaitForCriticalText(0ms)) device->Close();
                closed += !device || device->WaitClosed(0ms);
            }
            return closed == kDevices - 1 && RunningDisplays() == std::set<int>{sessions[0].display};
        };
        EXPECT_TRUE(wait_until(consistent, 30s)) << "burst " << burst << ": sessions " << Sessions().size() << "\n"
                                                 << ReadFile(kCalls);

        for (auto& device : devices)
            if (device) device->Close();
        EXPECT_TRUE(wait_until([&] { return Sessions().empty() && RunningDisplays().empty(); }, 30s))
            << "burst " << burst << "\n"
            << ReadFile(kCalls);
    }
}

// Each link holds a request connection for its whole life.
TEST_F(SessionStartE2E, SeventyDevicesAtOnceAllGetSessions) {
    constexpr size_t kDevices = 70;
    // The gate on handshakes is not what this checks: all may be in theirs at once.
    // Nor is the handshake's time limit, which a loaded machine can reach.
    WriteFile("/etc/halvermoot/korrel.conf", "[devicelink]\nHandshakeLimit=128\nHandshakeTimeout=120\n");
    StartAll();
    std::vector<std::string> serials;
    for (size_t i = 0; i < kDevices; ++i) serials.push_back("000" + std::to_string(2000 + i));
    auto devices = ConnectAtOnce(serials);
    EXPECT_EQ(std::count_if(devices.begin(), devices.end(), [](const auto& d) { return d != nullptr; }),
              static_cast<long>(kDevices))
        << "handshakes accepted";
    const auto started = [&] {
        size_t count = 0;
        for (const ListedSession& s : Sessions()) count += s.state == kStateStarted && s.display > 0;
        return count;
    };
    // Alone this takes seconds; a shared machine far over its cores can take minutes.
    EXPECT_TRUE(wait_until([&] { return started() == kDevices; }, 240s)) << started() << " sessions started";

    for (auto& device : devices)
        if (device) device->Close();
    EXPECT_TRUE(wait_until([&] { return Sessions().empty() && RunningDisplays().empty(); }, 60s));
}

}  // namespace
