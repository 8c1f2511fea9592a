// The console's start-up run for real in a sandbox, through a driver with a
// stand-in main window: as a normal user with fake privilege tools on PATH,
// and as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox.h"

using namespace std::chrono_literals;
using hvtest::Process;
using hvtest::Sandbox;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kAlice = 1001;
constexpr const char* kTools = "/tmp/tools";
constexpr const char* kToolLog = "/tmp/tools/run.log";
constexpr const char* kSettingsFile = "/var/opt/halvermoot/HvConsole.xml";
constexpr const char* kDevicesFile = "/var/opt/halvermoot/Devices.xml";
constexpr const char* kPrepared = "<prepared by the root instance/>\n";
// A privilege tool that reads its argument as a command line, as the real
// ones do, logs the words, and ends a second later.
constexpr const char* kToolScript = R"(#!/bin/sh
cd /tmp/tools
eval "set -- $1"
echo "start ${0##*/} $#:$*" >> run.log
/bin/sleep 1
echo "end ${0##*/}" >> run.log
)";
constexpr const char* kSavedByWindow = "saved by the window\n";
constexpr const char* kRefusal =
    "box critical window You do not have sufficient security privileges to run HV-Console on this computer. "
    "Please, contact your site administrator or log off and log on again as an administrator and try again.";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Driver() { return fs::canonical(hvtest::Binary("hvconsole_startup_driver")).string(); }

// One sandbox with prepared console files and a folder for fake tools.
class StartupWorld {
public:
    StartupWorld() {
        // Console files the user could overwrite, so "unchanged" means the
        // window's destructor did not run.
        MakeFolder("/var/opt/halvermoot", kAlice);
        for (const char* file : {kSettingsFile, kDevicesFile}) PutFile(file, kPrepared, 0644, kAlice);
        MakeFolder(kTools, kAlice);
    }

    void MakeFolder(const std::string& inside, uid_t owner) {
        fs::create_directories(box_.Path(inside));
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(box_.Path(inside).c_str(), 0755), 0);
    }

    void PutFile(const std::string& inside, const std::string& text, mode_t mode, uid_t owner = 0) {
        ASSERT_TRUE(box_.WriteFile(inside, text)) << inside;
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(box_.Path(inside).c_str(), mode), 0);
    }

    void AddTool(const std::string& folder, const std::string& name, mode_t mode = 0755) {
        MakeFolder(folder, kAlice);
        PutFile(folder + "/" + name, kToolScript, mode);
    }

    // Runs the driver as alice, started through a link whose name (argv[0])
    // a shell would split and run.
    Process RunAsUser(const std::vector<std::string>& env_prefix) {
        const std::string link = std::string(kTools) + "/hv console; touch injected";
        if (!box_.Exists(link)) fs::create_symlink(Driver(), box_.Path(link));
        std::vector<std::string> argv = env_prefix;
        argv.push_back(link);
        return box_.Run(argv, {.uid = kAlice, .gid = kAlice, .env = {"QT_QPA_PLATFORM=offscreen"}}, 60s);
    }

    Process RunAsRoot(std::vector<std::string> env) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
        return box_.Run({Driver()}, {.env = env}, 60s);
    }

    bool FilesUntouched() {
        return box_.ReadFile(kSettingsFile) == kPrepared && box_.ReadFile(kDevicesFile) == kPrepared;
    }

    Sandbox box_;
};

class ConsoleStartup : public ::testing::Test, protected StartupWorld {};

struct RelaunchCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> tools;  // folder, tool
    std::vector<std::string> env_prefix;                     // how the driver is started
    std::optional<std::string> chosen;                       // none: the refusal box
};

// Each row in its own sandbox: a normal user's start ends with status 1 after
// the chosen tool has ended, or after the refusal box, and saves nothing.
TEST(ConsoleStartupRelaunch, ChoosesTheToolOrRefusesAndEndsWithOneWithoutSaving) {
    const RelaunchCase cases[] = {
        {"only the third tool", {{"/tmp/tools/bin", "kdesu"}}, {"env", "PATH=/tmp/tools/bin"}, "kdesu"},
        {"tool order outranks directory order",
         {{"/tmp/tools/a", "gksu"}, {"/tmp/tools/b", "gksudo"}},
         {"env", "PATH=/tmp/tools/a:/tmp/tools/b"},
         "gksudo"},
        {"only the variable named PATH counts",
         {{"/tmp/tools/decoy", "gksudo"}, {"/tmp/tools/bin", "gnomesu"}},
         {"env", "-i", "PATH_INFO=/tmp/tools/decoy", "PATHEXT=/tmp/tools/decoy", "PATH=/tmp/tools/bin",
          "QT_QPA_PLATFORM=offscreen"},
         "gnomesu"},
        {"no PATH at all", {{"/tmp/tools/bin", "kdesu"}}, {"env", "-u", "PATH"}, std::nullopt},
        {"no tool on PATH", {}, {"env", "PATH=/tmp/tools/bin:/usr/bin:/bin"}, std::nullopt},
    };
    for (const RelaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartupWorld run;
        for (const auto& [folder, tool] : c.tools) run.AddTool(folder, tool);
        Process console = run.RunAsUser(c.env_prefix);
        EXPECT_EQ(console.Wait(0ms), 1) << console.Stderr();
        // Read at once: a console that did not wait would end while the tool
        // still sleeps, before its "end" line.
        const std::vector<std::string> tool_log = Lines(run.box_.ReadFile(kToolLog));
        const std::vector<std::string> out = Lines(console.Stdout());
        if (c.chosen) {
            EXPECT_EQ(tool_log,
                      (std::vector<std::string>{"start " + *c.chosen + " 1:" + Driver(), "end " + *c.chosen}));
            EXPECT_TRUE(out.empty()) << console.Stdout();
        } else {
            EXPECT_TRUE(tool_log.empty()) << run.box_.ReadFile(kToolLog);
            EXPECT_EQ(out, std::vector<std::string>{kRefusal}) << console.Stderr();
        }
        EXPECT_FALSE(run.box_.Exists("/tmp/tools/injected"));
        EXPECT_TRUE(run.FilesUntouched());
    }
}

TEST_F(ConsoleStartup, AToolThatDoesNotStartGetsTheRefusalBox) {
    AddTool("/tmp/tools/bin", "gksudo", 0644);
    Process console = RunAsUser({"env", "PATH=/tmp/tools/bin"});
    EXPECT_EQ(console.Wait(0ms), 1);
    EXPECT_EQ(Lines(console.Stdout()), std::vector<std::string>{kRefusal}) << console.Stderr();
    EXPECT_TRUE(FilesUntouched());
}

TEST_F(ConsoleStartup, RootRunShowsTheWindowAndReturnsTheLoopsStatusAfterSaving) {
    Process console = RunAsRoot({});
    EXPECT_EQ(console.Wait(0ms), 7) << console.Stderr();
    const std::vector<std::string> out = Lines(console.Stdout());
    ASSERT_EQ(out.size(), 2u) << console.Stdout();
    unsigned long first = 0, second = 0;
    ASSERT_EQ(std::sscanf(out[0].c_str(), "init %lu %lu", &first, &second), 2) << out[0];
    EXPECT_EQ(second, (first + 1) & 0xFFFFFFFFul);
    EXPECT_EQ(out[1], "shown");
    EXPECT_EQ(box_.ReadFile(kSettingsFile), kSavedByWindow);
    EXPECT_EQ(box_.ReadFile(kDevicesFile), kSavedByWindow);
}

TEST_F(ConsoleStartup, WithoutRandomBytesTheFirstSequenceIs1401) {
    Process console = RunAsRoot({"HV_DRIVER_RANDOM=fail"});
    EXPECT_EQ(console.Wait(0ms), 7) << console.Stderr();
    EXPECT_EQ(Lines(console.Stdout()), (std::vector<std::string>{"init 1401 1402", "shown"}));
}

TEST_F(ConsoleStartup, WithoutRandomBytesTheFirstHelloADeviceReceivesCarries1401) {
    Process console = RunAsRoot({"HV_DRIVER_RANDOM=fail", "HV_DRIVER_HELLO=1"});
    EXPECT_EQ(console.Wait(0ms), 7) << console.Stderr();
    EXPECT_EQ(Lines(console.Stdout()), (std::vector<std::string>{"hello 1401", "shown"}));
}

TEST_F(ConsoleStartup, FailedInitEndsWithOneUnshownAndUnsaved) {
    Process console = RunAsRoot({"HV_DRIVER_INIT=fail", "HV_DRIVER_RANDOM=fail"});
    EXPECT_EQ(console.Wait(0ms), 1) << console.Stderr();
    EXPECT_EQ(Lines(console.Stdout()), std::vector<std::string>{"init 1401 1402"});
    EXPECT_TRUE(FilesUntouched());
}

}  // namespace
