// Stops that must leave no display process behind: a stop that comes while
// the module still starts, a module that never takes SIGTERM, a session
// process that dies without stopping its server, and the daemon's own end.
// The test module's stand-in X server runs in a process group of its own,
// as a real module's server does.
#include <signal.h>
#include <syslog.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "dm_sandbox.h"
#include "dm_sessions.h"

namespace hvdm_test {
namespace {

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr const char* kRelease = "/run/HalvermootDM/dm_test.release";
constexpr const char* kServers = "/run/HalvermootDM/dm_test.servers";
// Beyond hvdm's bound from SIGTERM to SIGKILL, with room for a loaded machine.
constexpr auto kEndBound = kDmStopBound + 60s;

struct DisplayPids {
    int session = 0;  // the session process, which leads its own session
    int server = 0;   // the stand-in X server, which leads its own group
};

class DisplayStop : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    }

    // The pids the test module recorded for `display`, once both are there.
    DisplayPids Pids(int display) {
        DisplayPids pids;
        wait_until(
            [&] {
                std::istringstream calls(ReadFile(kCalls));
                for (std::string line; std::getline(calls, line);) {
                    std::istringstream words(line);
                    std::vector<std::string> w;
                    for (std::string word; words >> word;) w.push_back(word);
                    const auto pid_of = [](const std::string& field) { return std::stoi(field.substr(4)); };
                    if (w.size() == 7 && w[0] == "start" && w[4] == std::to_string(display))
                        pids.session = pid_of(w[5]);
                    if (w.size() == 3 && w[0] == "server" && w[1] == std::to_string(display))
                        pids.server = pid_of(w[2]);
                }
                return pids.session > 0 && pids.server > 0;
            },
            10s);
        return pids;
    }

    // Processes in the sandbox that belong to the display: in the session
    // process's session or in the server's group.
    int ProcessesOf(const DisplayPids& pids) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(box_.Path("/proc"))) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = ReadFile("/proc/" + name + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 1));
            std::string state;
            int parent = 0, group = 0, session = 0;
            if (!(fields >> state >> parent >> group >> session) || state == "Z") continue;
            count += session == pids.session || group == pids.server;
        }
        return count;
    }

    bool Gone(const DisplayPids& pids) {
        return wait_until([&] { return !ProcessExists(pids.session) && ProcessesOf(pids) == 0; }, kEndBound);
    }

    bool LoggedStart(const std::string& prefix, int severity) {
        return box_.WaitForLog(
            [&](const SyslogRecord& r) { return r.severity == severity && r.message.rfind(prefix, 0) == 0; },
            kEndBound);
    }

    bool Called(const std::string& line) { return ReadFile(kCalls).find(line) != std::string::npos; }
};

// The module does not listen for SIGTERM while it starts, so that stop is
// lost; hvdm keeps it and sends it again once the module reports its start.
TEST_F(DisplayStop, AStopDuringTheStartIsCarriedOutWhenTheStartEnds) {
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("slow", ""), ":100");
    const DisplayPids pids = Pids(100);
    ASSERT_GT(pids.server, 0) << ReadFile(kCalls);
    const std::string who = "display :100 (pid " + std::to_string(pids.session) + ")";

    ASSERT_TRUE(StopDisplay(":100").Ok());
    EXPECT_TRUE(Logged("Stopping " + who + " while it starts: SIGTERM now and again when its start ends", LOG_INFO));
    EXPECT_TRUE(ProcessExists(pids.session)) << "the module does not hear SIGTERM while it starts";
    EXPECT_FALSE(Called("stop 100 "));

    WriteFile(kRelease, "");
    EXPECT_TRUE(SawSignal("DisplayStarted", ":100"));
    EXPECT_TRUE(Logged("Display :100 (pid " + std::to_string(pids.session) + ") started after its stop: SIGTERM again",
                       LOG_INFO));
    EXPECT_TRUE(Gone(pids)) << ProcessesOf(pids) << " processes of the display are left";
    EXPECT_TRUE(Called("stop 100 pid=" + std::to_string(pids.session))) << "the module stopped its server itself";
    EXPECT_TRUE(LoggedStart("Session 100 with pid " + std::to_string(pids.session) + " has been stopped.", LOG_INFO));
    EXPECT_EQ(StartDisplay("1", ""), ":100") << "the number is free again";
}

TEST_F(DisplayStop, AModuleThatIgnoresSigtermIsKilledWithItsServerAfterTheBound) {
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("stubborn", ""), ":100");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100"));
    const DisplayPids pids = Pids(100);
    ASSERT_GT(pids.server, 0) << ReadFile(kCalls);
    EXPECT_EQ(ProcessesOf(pids), 2);

    ASSERT_TRUE(StopDisplay(":100").Ok());
    EXPECT_TRUE(Gone(pids)) << ProcessesOf(pids) << " processes of the display are left";
    const std::string session = std::to_string(pids.session);
    const auto bound = std::chrono::duration_cast<std::chrono::seconds>(kDmStopBound).count();
    EXPECT_TRUE(Logged("Display :100 (pid " + session + ") did not end within " + std::to_string(bound) +
                           "s of SIGTERM: SIGKILL to its 2 process groups",
                       LOG_WARNING));
    EXPECT_TRUE(LoggedStart("Session 100 with pid " + session + " has been killed.", LOG_INFO));
    EXPECT_FALSE(Called("stop 100 "));
    EXPECT_EQ(StartDisplay("1", ""), ":100") << "the number is free again";
}

// A session process that dies (here: killed) without stopping its server
// leaves the server in its session; hvdm ends it when it collects the process.
TEST_F(DisplayStop, AServerLeftByADeadSessionProcessIsKilled) {
    WriteFile(kServers, "");
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("1", ""), ":100");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100"));
    const DisplayPids pids = Pids(100);
    ASSERT_GT(pids.server, 0) << ReadFile(kCalls);

    ASSERT_EQ(box_.Run({"kill", "-KILL", std::to_string(pids.session)}).Wait(0ms), 0);
    EXPECT_TRUE(Gone(pids)) << ProcessesOf(pids) << " processes of the display are left";
    EXPECT_TRUE(
        Logged("Session 100 with pid " + std::to_string(pids.session) + " left 1 of its processes running: SIGKILL",
               LOG_WARNING));
    EXPECT_EQ(StartDisplay("2", ""), ":100");
}

// hvdm ends only after its displays, also one that has to be killed.
TEST_F(DisplayStop, TheDaemonsEndEndsEveryDisplayFirst) {
    WriteFile(kServers, "");
    Process daemon = StartDaemon();
    WatchSignals();
    ASSERT_EQ(StartDisplay("stubborn", ""), ":100");
    ASSERT_EQ(StartDisplay("1", ""), ":101");
    ASSERT_TRUE(SawSignal("DisplayStarted", ":100"));
    ASSERT_TRUE(SawSignal("DisplayStarted", ":101"));
    const DisplayPids stubborn = Pids(100);
    const DisplayPids plain = Pids(101);

    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(kEndBound), 0);
    for (const DisplayPids& pids : {stubborn, plain}) {
        EXPECT_FALSE(ProcessExists(pids.session)) << pids.session;
        EXPECT_EQ(ProcessesOf(pids), 0) << pids.session;
    }
    EXPECT_TRUE(
        LoggedStart("Session 100 with pid " + std::to_string(stubborn.session) + " has been killed.", LOG_INFO));
    EXPECT_TRUE(LoggedStart("Session 101 with pid " + std::to_string(plain.session) + " has been stopped.", LOG_INFO));
}

}  // namespace
}  // namespace hvdm_test
