// The real hvdm with the recording test module: which displays it lists, who
// may ask, and a DisplayStopped for every display whose process ends,
// however it ends.
#include <signal.h>

#include <sstream>
#include <thread>

#include "build_tree.h"
#include "bus_restart.h"
#include "dm_sandbox.h"

namespace hvdm_test {
namespace {

class DisplayList : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    }

    // The display ids of a ListDisplays answer, in its order.
    static std::vector<std::string> Ids(const std::string& literal_reply) {
        std::vector<std::string> ids;
        std::istringstream words(literal_reply);
        for (std::string word; words >> word;) {
            if (word.rfind(':', 0) == 0) ids.push_back(word);
        }
        return ids;
    }

    std::optional<std::vector<std::string>> List(const SpawnOptions& caller = {}) {
        CallResult r = Call("ListDisplays", {}, caller);
        if (!r.Ok()) return std::nullopt;
        return Ids(r.out);
    }

    // The session process of each display, as hvdm's children.
    std::vector<int> SessionProcesses() { return ChildrenOf(DaemonPid()); }
};

TEST_F(DisplayList, ListsExactlyTheDisplaysWhoseProcessesRun) {
    Process daemon = StartDaemon();
    WatchSignals();
    EXPECT_EQ(List(), std::vector<std::string>{});

    for (const char* device : {"1", "linger", "3"}) ASSERT_TRUE(StartDisplay(device, ""));
    EXPECT_EQ(List(), (std::vector<std::string>{":100", ":101", ":102"}));

    // A display that takes its time to end still runs until its process is gone.
    ASSERT_TRUE(StopDisplay(":101").Ok());
    ASSERT_TRUE(StopDisplay(":102").Ok());
    ASSERT_TRUE(SawSignal("DisplayStopped", ":102"));
    EXPECT_TRUE(wait_until([&] { return SessionProcesses().size() == 2; }, 10s));
    EXPECT_EQ(List(), (std::vector<std::string>{":100", ":101"}));
    ASSERT_TRUE(SawSignal("DisplayStopped", ":101"));
    EXPECT_TRUE(wait_until([&] { return List() == std::vector<std::string>{":100"}; }, 10s));
    EXPECT_EQ(SessionProcesses().size(), 1u);
}

// The shipped policy keeps other users away from every member; hvdm's own
// check holds where a policy lets them through.
TEST_F(DisplayList, OnlyRootMayListTheDisplays) {
    struct Case {
        const char* label;
        std::string extra_policy;
        const char* refusal;
    };
    const Case cases[] = {
        {"as shipped", "", "org.freedesktop.DBus.Error.AccessDenied"},
        {"policy widened",
         "<policy user=\"nobody\"><allow send_destination=\"com.Halvermoot.DisplayManager\"/></policy>\n",
         "Only root may list, start or stop displays"},
    };
    const SpawnOptions nobody{.uid = kNobody, .gid = kNobody, .env = {}, .capture_output = true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Process bus = restart_system_bus(box_, c.extra_policy);
        ASSERT_TRUE(bus_serves(box_)) << bus.Stderr();
        Process daemon = StartDaemon();
        ASSERT_TRUE(StartDisplay("1", ""));

        CallResult refused = Call("ListDisplays", {}, nobody);
        EXPECT_FALSE(refused.Ok());
        EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
        // Nor may that caller stop what it would have seen.
        EXPECT_FALSE(Call("StopDisplay", {":100"}, nobody).Ok());
        EXPECT_EQ(List(), std::vector<std::string>{":100"});

        daemon.Signal(SIGTERM);
        EXPECT_EQ(daemon.Wait(10s), 0);
    }
}

// Listeners take DisplayStopped as the end of a display, so it comes once
// for every display whose process ended: stopped, ended by itself, or
// killed before its module could say so.
TEST_F(DisplayList, EveryEndedDisplayProcessGivesOneDisplayStopped) {
    struct Case {
        const char* label;
        const char* device;
        int signal;  // sent to the session process; 0: it ends by itself
    };
    const Case cases[] = {
        {"terminated", "1", SIGTERM},
        {"killed", "1", SIGKILL},
        {"ended by itself", "exit", 0},
    };
    Process daemon = StartDaemon();
    WatchSignals();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = SignalCount("DisplayStopped", ":100");
        ASSERT_EQ(StartDisplay(c.device, ""), ":100");
        if (c.signal != 0) {
            ASSERT_TRUE(wait_until([&] { return SessionProcesses().size() == 1; }, 10s));
            box_.Run({"kill", "-" + std::to_string(c.signal), std::to_string(SessionProcesses().front())});
        }
        EXPECT_TRUE(wait_until([&] { return SignalCount("DisplayStopped", ":100") > before; }, 10s))
            << watcher_->Stdout();
        EXPECT_TRUE(wait_until([&] { return List() == std::vector<std::string>{}; }, 10s));
        std::this_thread::sleep_for(500ms);  // room for a second signal, which must not come
        EXPECT_EQ(SignalCount("DisplayStopped", ":100"), before + 1) << watcher_->Stdout();
    }
    EXPECT_FALSE(daemon.Wait(0ms));
}

}  // namespace
}  // namespace hvdm_test
