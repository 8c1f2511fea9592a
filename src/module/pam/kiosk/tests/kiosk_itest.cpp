// pam_hvkiosk under pam_wrapper in a sandbox (tmpfs /home, the shared kiosk
// files in its /usr): against the real hvltsd with a device session on
// display 100 whose program is set through the local request protocol,
// against no daemon, and against a TerminalServer that answers with errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_tree.h"
#include "netapi/client/cli_tcp.h"
#include "netapi/message.h"
#include "pam_harness.h"
#include "pam_wrapper_env.h"
#include "terminal_session_fixture.h"

using namespace hvtest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;
constexpr uid_t kSvc = 999;
constexpr const char* kOpenbox = "/usr/share/halvermoot/openbox.conf";
constexpr const char* kTint2 = "/usr/share/halvermoot/tint2.conf";
constexpr const char* kApp = "/opt/kiosk/app";
constexpr const char* kNotExecutable = "/opt/kiosk/notes";

// A program path of exactly 300 characters, in folders of legal name length.
std::string long_program_path() {
    std::string path = "/opt/kiosk/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    path += std::string(300 - path.size(), 'p');
    return path;
}

class Kiosk : public TerminalSessionTest {
protected:
    void SetUp() override {
        WriteFile(kOpenbox, "openbox\n");
        WriteFile(kTint2, "tint2\n");
        MakeProgram(kApp, 0755);
        MakeProgram(kNotExecutable, 0644);
        MakeProgram(long_program_path(), 0755);
        for (const auto& [home, uid] : {std::pair{"/home/alice", kAlice}, {"/home/bob", kBob}, {"/home/svc", kSvc}}) {
            MakeFolder(home, uid);
        }
    }

    void MakeProgram(const std::string& path, mode_t mode) {
        WriteFile(path, "#!/bin/sh\n");
        ASSERT_EQ(chmod(box_.Path(path).c_str(), mode), 0);
    }

    void MakeFolder(const std::string& inside, uid_t owner) {
        fs::create_directories(box_.Path(inside));
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
    }

    void SetProgram(const std::string& program) {
        CliTcp client(5s);
        in_sandbox_network(box_, [&] { ASSERT_TRUE(client.Connect("127.0.0.1", kNetApiPort)); });
        ASSERT_EQ(client.SetSessionProgram(kStationId, program.c_str(), static_cast<uint32_t>(program.size() + 1)), 0);
    }

    // open_session of `user` on display 100; the kiosk program it set, if any.
    std::optional<std::string> OpenSession(const char* user, std::string* err = nullptr) {
        const std::string service = "session required " + hvtest::BuildTreePath(HV_KIOSK_MODULE) + "\n";
        const PamHarnessRun run = run_pam_harness(box_, {.service_text = service,
                                                         .entries = {"open_session"},
                                                         .user = user,
                                                         .display = ":100",
                                                         .env = {kPamShowModuleLog}});
        EXPECT_EQ(run.results, (std::vector<std::pair<std::string, int>>{{"open_session", 0}}))
            << user << ": " << run.out << run.err;
        if (err != nullptr) *err = run.err;
        const auto found = run.env.find("HV_KIOSK_APP");
        if (found == run.env.end()) return std::nullopt;
        return found->second;
    }

    void ExpectKioskLinks(const std::string& home, uid_t owner) {
        for (const auto& [name, target] : {std::pair{"/openbox", kOpenbox}, {"/tint2", kTint2}}) {
            const std::string link = home + "/.config" + name;
            EXPECT_EQ(box_.LinkTarget(link), target) << link;
            struct stat info {};
            ASSERT_EQ(lstat(box_.Path(link).c_str(), &info), 0) << link;
            EXPECT_EQ(info.st_uid, owner) << link;
        }
    }
};

TEST_F(Kiosk, HandsAnExecutableProgramToARegularUser) {
    StartDeviceSession();
    struct Case {
        const char* what;
        std::string program;
        const char* user;
        std::optional<std::string> kiosk_app;
    };
    const Case cases[] = {
        {"executable program", kApp, "alice", kApp},
        {"path of 300 characters, whole", long_program_path(), "alice", long_program_path()},
        {"program not executable", kNotExecutable, "alice", std::nullopt},
        {"the greeter account", kApp, "lightdm", std::nullopt},
        {"a system account", kApp, "svc", std::nullopt},
    };
    for (const Case& c : cases) {
        SetProgram(c.program);
        EXPECT_EQ(OpenSession(c.user), c.kiosk_app) << c.what;
    }
    ExpectKioskLinks("/home/alice", kAlice);
    EXPECT_FALSE(box_.Exists("/home/svc/.config"));
}

TEST_F(Kiosk, WhatStandsInTheHomeIsKeptSafe) {
    StartDeviceSession();
    SetProgram(kApp);

    // alice's own openbox folder is moved aside, her files in it.
    MakeFolder("/home/alice/.config/openbox", kAlice);
    MakeFolder("/home/alice/.config", kAlice);
    WriteFile("/home/alice/.config/openbox/rc.xml", "mine\n");
    EXPECT_EQ(OpenSession("alice"), kApp);
    ExpectKioskLinks("/home/alice", kAlice);
    EXPECT_EQ(ReadFile("/home/alice/.config/openbox.halvermoot/rc.xml"), "mine\n");

    // bob points ~/.config at a folder of root's: nothing there changes, and
    // his session starts without a kiosk desktop.
    MakeFolder("/srv/scratch/tint2", 0);
    WriteFile("/srv/scratch/openbox", "root's file\n");
    ASSERT_EQ(symlink("/srv/scratch", box_.Path("/home/bob/.config").c_str()), 0);
    ASSERT_EQ(lchown(box_.Path("/home/bob/.config").c_str(), kBob, kBob), 0);
    std::string log;
    EXPECT_EQ(OpenSession("bob", &log), std::nullopt);
    EXPECT_NE(log.find("SYSLOG(6): no kiosk desktop for bob"), std::string::npos) << log;
    EXPECT_EQ(ReadFile("/srv/scratch/openbox"), "root's file\n");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(box_.Path("/srv/scratch/tint2"))));
    EXPECT_FALSE(box_.Exists("/srv/scratch/tint2.halvermoot"));
    EXPECT_EQ(box_.LinkTarget("/home/bob/.config"), "/srv/scratch");
}

TEST_F(Kiosk, NoDaemonOrAFailingOneMeansAnOrdinarySession) {
    std::string log;
    EXPECT_EQ(OpenSession("alice", &log), std::nullopt);
    EXPECT_NE(log.find("SYSLOG(3): pam_sm_open_session ++"), std::string::npos) << log;
    EXPECT_FALSE(box_.Exists("/home/alice/.config"));

    StartFake("error");
    EXPECT_EQ(OpenSession("lightdm"), std::nullopt);
    EXPECT_EQ(ReadFile(kFakeRecord), "");  // the greeter is not asked about
    EXPECT_EQ(OpenSession("alice"), std::nullopt);
    EXPECT_EQ(ReadFile(kFakeRecord), "GetOneProgram :100.0\n");
    EXPECT_FALSE(box_.Exists("/home/alice/.config"));
}

// The demo of the examples folder, as an administrator would run it.
TEST_F(Kiosk, PamtesterDemoRuns) {
    Process demo =
        box_.Run({hvtest::BuildTreePath(HV_PAMTESTER_DEMO), hvtest::BuildTreePath(HV_KIOSK_MODULE), "alice", ":0"},
                 {.env = pam_wrapper_sanitizer_environment()});
    EXPECT_EQ(demo.Wait(0ms), 0) << demo.Stdout() << demo.Stderr();
    EXPECT_NE(demo.Stdout().find("successfully opened a session"), std::string::npos) << demo.Stdout() << demo.Stderr();
}

// The sample session start runs the program as one argument: a blank or a
// ';' in its path is part of the name, never a second command.
TEST_F(Kiosk, SampleSessionStartRunsTheProgramAsOneArgument) {
    const std::string program = "/opt/kiosk/my app;touch /run/second-command";
    WriteFile(program, "#!/bin/sh\necho \"ran $0\" > /run/kiosk-ran\n");
    ASSERT_EQ(chmod(box_.Path(program).c_str(), 0755), 0);
    Process start = box_.Run({hvtest::BuildTreePath(HV_KIOSK_SESSION_START)}, {.env = {"HV_KIOSK_APP=" + program}});
    EXPECT_EQ(start.Wait(0ms), 0) << start.Stderr();
    EXPECT_EQ(ReadFile("/run/kiosk-ran"), "ran " + program + "\n");
    EXPECT_FALSE(box_.Exists("/run/second-command"));
}

}  // namespace
