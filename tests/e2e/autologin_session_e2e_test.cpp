// A device's automatic log-in becomes a real user's session: hvdm's Xvfb
// module starts hvlogin beside the display bridge, hvlogin logs the user
// the daemon names in through the real PAM stack of the installed service
// (pam_halvermoot, the session folder modules, the system's common files)
// and runs the session command as that user. All in one sandbox whose
// /etc and /usr are layers of their own: its accounts, its PAM service
// and its PAM modules are never the machine's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "autologon_device_fixture.h"
#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"
#include "pam_wrapper_env.h"
#include "temp_dir.h"

namespace {

using namespace hvdm_test;
namespace fs = std::filesystem;

constexpr const char* kPamModuleDir = "/usr/lib/x86_64-linux-gnu/security";
constexpr const char* kService = "/etc/pam.d/hvdm-autologin";
// The default session command, in the sandbox's own /etc: it reports what
// it runs as, then stays until told to end.
constexpr const char* kSessionScript = R"sh(#!/bin/sh
{
    echo "uid=$(id -u)"
    echo "DISPLAY=$DISPLAY"
    echo "XAUTHORITY=$XAUTHORITY"
    echo "HOME=$HOME"
    echo "HV_SESSION=$HV_SESSION"
    echo "pwd=$(pwd)"
    if xdpyinfo >/dev/null 2>&1; then echo "display=open"; else echo "display=refused"; fi
} >"$HOME/report.part" && mv "$HOME/report.part" "$HOME/report"
while [ ! -e "$HOME/end-session" ]; do sleep 0.2; done
)sh";
constexpr uint32_t kStateStarted = 2;
constexpr uint32_t kStateAuthorized = 3;  // a user is logged in

class AutologinSessionE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_XVFB_MODULE), "xvfb");
        InstallModuleAt(hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
        InstallModuleAt(hvtest::BuildTreePath(HVLOGIN_PROGRAM), "/usr/lib/sdm/hvlogin");
        WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
        for (const std::string module : {PAM_HALVERMOOT_MODULE, PAM_SESSIONTMP_MODULE, PAM_SESSIONPULSE_MODULE}) {
            const std::string built = hvtest::BuildTreePath(module);
            InstallModuleAt(built, std::string(kPamModuleDir) + "/" + fs::path(built).filename().string());
        }
        WriteFile(kService, read_text(hvtest::BuildTreePath(HV_AUTOLOGIN_PAM_SERVICE)));
        ASSERT_FALSE(ReadFile(kService).empty());
        WriteFile("/etc/X11/Xsession", kSessionScript);
        fs::permissions(box_.Path("/etc/X11/Xsession"), fs::perms(0755));
        // alice and svc are in the sandbox's passwd; pam_unix's account
        // check wants their shadow lines too.
        WriteFile("/etc/shadow", ReadFile("/etc/shadow") + "alice:*:19000:0:99999:7:::\nsvc:*:19000:0:99999:7:::\n");
        MakeHome("alice", 1001);

        // hvltsd checks a device's password with PAM through the wrapper.
        const std::string matrix = std::string(HV_PAM_MODULE_DIR) + "/pam_matrix.so passdb=/etc/pam-test/passdb\n";
        WriteFile("/etc/pam-test/passdb", "alice:secret:passwd\nsvc:secret:passwd\n");
        WriteFile("/etc/pam-test/passwd", "auth required " + matrix + "account required " + matrix);
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_, {.env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, "/etc/pam-test")});
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_.Stderr();
    }

    void MakeHome(const std::string& user, uid_t uid) {
        const std::string home = box_.Path("/home/" + user);
        ASSERT_TRUE(fs::create_directories(home));
        ASSERT_EQ(chown(home.c_str(), uid, uid), 0);
        ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    }

    // A device that asks for `user`'s automatic log-on with the right
    // password; no user at all for an empty name.
    void Connect(const std::u16string& user) {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kAutologonSerial;
        profile.descriptor.width = 1024;
        profile.descriptor.height = 768;
        profile.descriptor.depth = 16;
        if (!user.empty()) {
            profile.descriptor.user_name = user;
            profile.descriptor.password = u"secret";
            profile.descriptor.logon_mode = 1;
        }
        const int fd = box_.ConnectTcp(kDevicePort);
        ASSERT_GE(fd, 0);
        device_ = std::make_unique<hvdev::DeviceTestClient>(fd);
        ASSERT_TRUE(device_->Handshake(profile).accepted);
        ASSERT_TRUE(wait_until([&] { return SessionDisplay() > 0; }, 60s)) << hvltsd_.Stderr();
    }

    // The station's display while its session is started or logged in; -1 otherwise.
    int SessionDisplay() {
        for (const ListedSession& s : ListSessions(box_)) {
            if (s.station_id == kAutologonStationId && (s.state == kStateStarted || s.state == kStateAuthorized))
                return s.display;
        }
        return -1;
    }

    bool HvloginLogged(const std::string& part, std::chrono::milliseconds timeout = 60s) {
        return box_.WaitForLog(
            [&](const SyslogRecord& r) { return r.ident == "hvlogin" && r.message.find(part) != std::string::npos; },
            timeout);
    }

    // Processes of the sandbox that run as `uid`.
    int ProcessesOf(uid_t uid) const {
        int count = 0;
        const std::string wanted = "Uid:\t" + std::to_string(uid) + "\t";
        for (const auto& entry : fs::directory_iterator(box_.Path("/proc"))) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string status = ReadFile("/proc/" + name + "/status");
            if (status.find(wanted) != std::string::npos && status.find("State:\tZ") == std::string::npos) ++count;
        }
        return count;
    }

    std::string Terminfo() { return box_.Run({hvtest::Binary("hvterminfo"), "-v"}, {}, 60s).Stdout(); }

    std::string Log() const {
        std::string text;
        for (const SyslogRecord& r : box_.Log()) text += r.raw + "\n";
        return text;
    }

    Process hvdm_;
    Process hvltsd_;
    std::unique_ptr<hvdev::DeviceTestClient> device_;
};

// The session runs as alice, reaches its display with her own cookie, and
// the daemon learns her as the station's user. However it ends, the log-in
// is closed and nothing of alice is left; when the session command ends by
// itself, pam_halvermoot's log-out ends the terminal session too.
TEST_F(AutologinSessionE2E, TheUsersSessionRunsAsTheUserAndItsEndClosesTheLogIn) {
    struct Case {
        const char* what;
        bool device_leaves;  // else the session command ends by itself
    };
    const Case cases[] = {
        {"the device leaves", true},
        {"the session command ends", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_.Run({"rm", "-f", "/home/alice/report", "/home/alice/end-session"});
        ASSERT_NO_FATAL_FAILURE(Connect(u"alice"));
        const std::string display = ":" + std::to_string(SessionDisplay());
        ASSERT_TRUE(wait_until([&] { return Exists("/home/alice/report"); }, 60s)) << Log();
        const std::string report = ReadFile("/home/alice/report");
        EXPECT_EQ(report, "uid=1001\nDISPLAY=" + display +
                              "\nXAUTHORITY=/home/alice/.Xauthority\nHOME=/home/alice\nHV_SESSION=4936\n"
                              "pwd=/home/alice\ndisplay=open\n");
        struct stat cookie;
        ASSERT_EQ(lstat(box_.Path("/home/alice/.Xauthority").c_str(), &cookie), 0);
        EXPECT_EQ(cookie.st_uid, 1001u);
        EXPECT_EQ(cookie.st_mode & 07777, 0600u);
        EXPECT_TRUE(wait_until(
            [&] {
                const std::string info = Terminfo();
                return info.find("\tUser name: alice\n") != std::string::npos &&
                       info.find("(AUTHORIZED)") != std::string::npos;
            },
            30s))
            << Terminfo();

        if (c.device_leaves) {
            device_->Close();
        } else {
            WriteFile("/home/alice/end-session", "");
            EXPECT_TRUE(device_->WaitClosed(60s)) << "the log-out ends the terminal session";
        }
        EXPECT_TRUE(HvloginLogged("closed the hvdm-autologin session of alice")) << Log();
        EXPECT_TRUE(box_.WaitForLog(
            [](const SyslogRecord& r) {
                return r.ident == "hvlogin" && r.message.find("session closed for user alice") != std::string::npos;
            },
            10s))
            << "common-session's close runs";
        EXPECT_TRUE(wait_until([&] { return SessionDisplay() < 0; }, 60s));
        EXPECT_TRUE(wait_until([&] { return ProcessesOf(1001) == 0; }, 30s)) << "nothing of alice's is left";
        device_.reset();
        box_.Run({"rm", "-f", "/home/alice/end-session"});
    }
}

// Where no log-in may happen, the starter logs why and ends; the display
// stays as it is and no session command runs.
TEST_F(AutologinSessionE2E, NoLogInLeavesTheDisplayAsItIs) {
    struct Case {
        const char* what;
        std::u16string user;
        const char* service;  // in place of the example service; null keeps it
        const char* logged;
    };
    const Case cases[] = {
        {"no automatic log-in user", u"", nullptr, "has no automatic log-in user"},
        {"a system account", u"svc", nullptr, "refusing the automatic log-in of svc: uid 999 is below 1000"},
        // pam_unix asks for a password, which an automatic log-in never answers.
        {"PAM refuses", u"alice", "auth required pam_unix.so\naccount required pam_permit.so\n",
         "pam_authenticate of alice failed"},
    };

    const std::string example = ReadFile(kService);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kService, c.service ? c.service : example);
        ASSERT_NO_FATAL_FAILURE(Connect(c.user));
        EXPECT_TRUE(HvloginLogged(c.logged)) << Log();
        const int display = SessionDisplay();
        EXPECT_GT(display, 0) << "the display still serves its terminal session";
        EXPECT_FALSE(Exists("/home/alice/report"));
        EXPECT_FALSE(HvloginLogged("started the session", 0ms));
        EXPECT_EQ(ProcessesOf(1001) + ProcessesOf(999), 0);
        device_->Close();
        EXPECT_TRUE(wait_until([&] { return SessionDisplay() < 0; }, 60s));
        device_.reset();
    }
}

}  // namespace
