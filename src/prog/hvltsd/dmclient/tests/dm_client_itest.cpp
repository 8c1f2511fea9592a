// The display-manager client against the real hvdm with its recording test
// module, in a private sandbox: a probe program makes the calls inside it.
#include <syslog.h>

#include <algorithm>

#include "build_tree.h"
#include "dm_sandbox.h"

namespace hvdm_test {
namespace {

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr int kDaemonFacility = LOG_DAEMON >> 3;
constexpr int kLocal7Facility = LOG_LOCAL7 >> 3;

class DmClient : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    }

    Process Probe(const std::vector<std::string>& arguments, const SpawnOptions& options = {},
                  std::chrono::milliseconds timeout = 20s) {
        std::vector<std::string> argv = {Binary("dmclient_probe")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return box_.Run(argv, options, timeout);
    }

    std::vector<std::string> ClientLines() {
        std::vector<std::string> lines;
        for (const SyslogRecord& r : box_.Log()) {
            if (r.message.rfind("dmclient: ", 0) != 0) continue;
            EXPECT_EQ(r.facility, kDaemonFacility) << r.raw;
            EXPECT_EQ(r.severity, LOG_ERR) << r.raw;
            lines.push_back(r.message.substr(10));
        }
        return lines;
    }

    // Every "probe done" line so far kept the process's own ident, pid and
    // facility, whatever the client logged before it.
    void ExpectOwnLinesUntouched(size_t probes) {
        ASSERT_TRUE(wait_until(
            [&] {
                auto log = box_.Log();
                return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const SyslogRecord& r) {
                           return r.message == "WARN: probe done";
                       })) == probes;
            },
            10s));
        for (const SyslogRecord& r : box_.Log()) {
            if (r.message != "WARN: probe done") continue;
            EXPECT_EQ(r.ident, "hvltsd") << r.raw;
            EXPECT_EQ(r.facility, kLocal7Facility) << r.raw;
            EXPECT_EQ(r.severity, LOG_WARNING) << r.raw;
            EXPECT_GT(r.pid, 0) << r.raw;
        }
    }

    bool Called(const std::string& line) { return ReadFile(kCalls).find(line) != std::string::npos; }
};

TEST_F(DmClient, StartReturnsTheDisplayAndStopEndsIt) {
    Process daemon = StartDaemon();
    WatchSignals();

    Process start = Probe({"start", "33", "P-33", "33"});
    ASSERT_EQ(start.Wait(0ms), 0) << start.Stderr();
    EXPECT_EQ(start.Stdout(), ":100");
    EXPECT_TRUE(SawSignal("DisplayStarted", ":100"));
    EXPECT_TRUE(Called("start 33 P-33 33 100 pid=")) << ReadFile(kCalls);

    // A mode picks the module of that name; without one hvdm takes its default.
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "remotegui");
    Process remote = Probe({"start", "34", "P-34", "34", "remotegui"});
    ASSERT_EQ(remote.Wait(0ms), 0) << remote.Stderr();
    EXPECT_EQ(remote.Stdout(), ":101");
    EXPECT_TRUE(Logged("Display manager load remotegui module successfully.", LOG_INFO));

    for (const char* display : {":100", ":150"}) {
        Process stop = Probe({"stop", display});
        EXPECT_EQ(stop.Wait(0ms), 0) << stop.Stderr();
    }
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100"));
    EXPECT_TRUE(wait_until([&] { return Called("stop 100 pid="); }, 10s)) << ReadFile(kCalls);
    EXPECT_FALSE(Called("stop 101 pid="));

    // Only the stops are logged: nothing failed.
    EXPECT_EQ(ClientLines(), (std::vector<std::string>{"dm_stop_display(:100)", "dm_stop_display(:150)"}));
    ExpectOwnLinesUntouched(4);
}

TEST_F(DmClient, WithoutDisplayManagerStartFailsWithOneLine) {
    Process start = Probe({"start", "33", "P-33", "33"});
    EXPECT_EQ(start.Wait(0ms), 1);
    EXPECT_EQ(start.Stdout(), "");
    ExpectOwnLinesUntouched(1);
    EXPECT_EQ(ClientLines(), std::vector<std::string>{"dm_start_display failed"});

    Process stop = Probe({"stop", ":100"});
    EXPECT_EQ(stop.Wait(0ms), 0);
    ExpectOwnLinesUntouched(2);
    EXPECT_EQ(ClientLines(),
              (std::vector<std::string>{"dm_start_display failed", "dm_stop_display(:100)", "dm_stop_display failed"}));
}

TEST_F(DmClient, NonRootCallerIsRefused) {
    Process daemon = StartDaemon();
    Process start = Probe({"start", "33", "P-33", "33"}, {.uid = kNobody, .gid = kNobody, .env = {}});
    EXPECT_EQ(start.Wait(0ms), 1);
    EXPECT_EQ(start.Stdout(), "");
    ExpectOwnLinesUntouched(1);
    EXPECT_EQ(ClientLines(), std::vector<std::string>{"dm_start_display failed"});
    EXPECT_FALSE(Called("start 33"));
}

TEST_F(DmClient, DisplayManagerThatDoesNotAnswerTimesOut) {
    Process probe = Probe({"silent", "500"});
    EXPECT_EQ(probe.Wait(0ms), 1) << probe.Stderr();
    const int waited = atoi(probe.Stdout().c_str());
    EXPECT_GE(waited, 450);
    EXPECT_LT(waited, 5000);
    ExpectOwnLinesUntouched(1);
    EXPECT_EQ(ClientLines(), std::vector<std::string>{"dm_start_display failed"});
}

// Each stop once cost a bus connection that was never given back (about
// 8.5 kB); a thousand stops must leave the caller's memory about flat.
TEST_F(DmClient, ThousandStopsKeepMemoryFlat) {
    Process dm = StartDaemon();
    // A sanitizer build holds freed memory back in quarantine, which would
    // look like growth; without it, freed memory is reused as usual.
    Process probe = Probe({"stops", "1000", ":7"}, {.env = {"ASAN_OPTIONS=quarantine_size_mb=0"}}, 300s);
    ASSERT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
    const long grown_kb = atol(probe.Stdout().c_str());
    EXPECT_LT(grown_kb, 2048) << "memory grew by " << grown_kb << " kB over 1000 stops";
}

TEST_F(DmClient, CallsFromSeveralThreadsAllSucceed) {
    Process daemon = StartDaemon();
    Process probe = Probe({"threads", "4"});
    ASSERT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
    std::string displays = probe.Stdout();
    for (const char* display : {":100\n", ":101\n", ":102\n", ":103\n"}) {
        EXPECT_NE(displays.find(display), std::string::npos) << displays;
    }
    // hvdm's own line, not the test module's: a stop that comes before the
    // module's session has blocked SIGTERM ends it before it can record it.
    for (const char* stopped :
         {"Session 100 with pid", "Session 101 with pid", "Session 102 with pid", "Session 103 with pid"}) {
        EXPECT_TRUE(box_.WaitForLog(
            [&](const SyslogRecord& r) {
                return r.message.rfind(stopped, 0) == 0 && r.message.find("has been stopped") != std::string::npos;
            },
            10s))
            << stopped;
    }
}

TEST_F(DmClient, AStopQueuedJustBeforeTheClientEndsStillGoesOut) {
    Process daemon = StartDaemon();
    Process probe = Probe({"queued-stop", "41"});
    ASSERT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
    ASSERT_EQ(probe.Stdout(), ":100");
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) {
            return r.message.rfind("Session 100 with pid", 0) == 0 &&
                   r.message.find("has been stopped") != std::string::npos;
        },
        10s));
}

}  // namespace
}  // namespace hvdm_test
