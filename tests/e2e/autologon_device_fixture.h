// The device "1234" on head 0 (station 4936) asking the real hvltsd for
// alice's automatic log-on without a password, in a sandbox whose PAM
// knows alice by the password "secret". The tests store what the console
// would store, then see what hvltsd made of it in the station's run-time
// automatic log-in file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"
#include "pam_wrapper_env.h"

namespace hvdm_test {

inline constexpr const char* kAutologonSerial = "1234";
inline constexpr uint32_t kAutologonStationId = 4936;
// "/var/run" is a link to "/run", which a host path would not follow.
inline constexpr const char* kAutologonRuntimeFile = "/run/lts/P-4936.autologin";

class AutologonDeviceTest : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        const std::string module = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=/etc/pam-test/passdb\n";
        WriteFile("/etc/pam-test/passdb", "alice:secret:passwd\n");
        WriteFile("/etc/pam-test/passwd", "auth required " + module + "account required " + module);
    }

    // hvdm and hvltsd, the latter with PAM through the wrapper.
    void StartDaemons() {
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_, {.env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, "/etc/pam-test")});
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_.Stderr();
    }

    // The device connects, its session starts, and the run-time file is
    // read; the device then leaves and its session ends.
    void ConnectAndReadRuntimeFile(std::string& runtime_file) {
        using namespace std::chrono_literals;
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kAutologonSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        profile.descriptor.user_name = u"alice";
        profile.descriptor.password = u"";
        profile.descriptor.logon_mode = 1;
        const int fd = box_.ConnectTcp(kDevicePort);
        ASSERT_GE(fd, 0);
        hvdev::DeviceTestClient device(fd);
        ASSERT_TRUE(device.Handshake(profile).accepted);
        ASSERT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << hvltsd_.Stderr();
        runtime_file = ReadFile(kAutologonRuntimeFile);
        device.Close();
        EXPECT_TRUE(wait_until([&] { return ListSessions(box_).empty(); }, 30s));
    }

private:
    bool SessionStarted() {
        constexpr uint32_t kStateStarted = 2;
        for (const ListedSession& s : ListSessions(box_)) {
            if (s.station_id == kAutologonStationId && s.state == kStateStarted) return true;
        }
        return false;
    }

    Process hvdm_;
    Process hvltsd_;
};

}  // namespace hvdm_test
