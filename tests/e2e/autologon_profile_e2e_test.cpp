// A device that asks for automatic log-on without a password: the real
// hvltsd finds the password the console stored for the device and its user
// in "AutoLogons.xml", checks it, and writes the station's run-time
// automatic log-in file; with the profile's automatic log-on off, the user
// is only preselected.
#include <gtest/gtest.h>

#include <string>

#include "autologon_records.h"
#include "clientlib/qt/autologon_lookup.h"
#include "clientlib/qt/data_path.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"
#include "pam_wrapper_env.h"

namespace {

using namespace hvdm_test;

// The one-word serial "1234" on head 0: station id 4936.
constexpr const char* kSerial = "1234";
constexpr uint32_t kStationId = 4936;
constexpr uint32_t kStateStarted = 2;
// "/var/run" is a link to "/run", which a host path would not follow.
constexpr const char* kRuntimeFile = "/run/lts/P-4936.autologin";

class AutologonProfileE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(HVDM_TEST_MODULE, "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        const std::string module = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=/etc/pam-test/passdb\n";
        WriteFile("/etc/pam-test/passdb", "alice:secret:passwd\n");
        WriteFile("/etc/pam-test/passwd", "auth required " + module + "account required " + module);
    }

    // As the console stores it: a record that parsed the device's serial
    // text, with alice's profile, written through the profile list inside
    // the sandbox.
    void StoreProfile(bool autologon) {
        const pid_t child = box_.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto record = autologon_records::device(autologon_records::kOlderModel, kSerial, "desk",
                                                    {{"alice", "secret", true, autologon}});
            const bool saved = record->GetSerialNumber() == 1234 &&
                               autologon_records::save({record.get()}, make_data_path(kAutoLogonsFile).toStdString());
            _exit(saved ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    bool SessionStarted() {
        for (const ListedSession& s : ListSessions(box_)) {
            if (s.station_id == kStationId && s.state == kStateStarted) return true;
        }
        return false;
    }
};

TEST_F(AutologonProfileE2E, StoredPasswordLogsTheUserOnOnlyWhenAutomaticLogOnIsOn) {
    struct Case {
        const char* what;
        bool autologon;
        const char* file;
    };
    const Case cases[] = {
        {"automatic log-on on", true, "[P-4936]\nAutologinUser=alice\nAutologinEnable=true\n"},
        {"automatic log-on off", false, "[P-4936]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n"},
    };
    Process hvdm = StartDaemon();
    Process hvltsd = spawn_hvltsd(box_, {.env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, "/etc/pam-test")});
    ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd.Stderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreProfile(c.autologon);
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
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
        ASSERT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << hvltsd.Stderr();
        EXPECT_EQ(ReadFile(kRuntimeFile), c.file);
        device.Close();
        EXPECT_TRUE(wait_until([&] { return ListSessions(box_).empty(); }, 30s));
    }
}

}  // namespace
