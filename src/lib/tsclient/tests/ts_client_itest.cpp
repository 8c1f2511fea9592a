// The small TerminalServer client in a sandbox, through a probe program that
// makes one call and exits: against the real hvltsd with a device session
// on a display of hvdm's test module, against no daemon, and against a fake
// that answers with errors or not at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/autologin.h"
#include "terminal_session_fixture.h"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

struct ProbeResult {
    int status = -1;
    std::string out;
    std::string err;
    std::chrono::milliseconds took{};
};

class SmallClient : public TerminalSessionTest {
protected:
    ProbeResult Probe(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {Binary("hv-ts-probe")};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto start = std::chrono::steady_clock::now();
        Process p = box_.Run(argv, {.env = std::move(env)}, 60s);
        ProbeResult result;
        result.status = p.Wait(0ms).value_or(-1);
        result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        result.out = p.Stdout();
        result.err = p.Stderr();
        return result;
    }

    std::string LogText() {
        std::string text;
        for (const SyslogRecord& r : box_.Log()) text += r.ident + ": " + r.message + "\n";
        return text;
    }

    // And the daemon answers for its display.
    void StartDeviceSession() {
        TerminalSessionTest::StartDeviceSession();
        ASSERT_TRUE(wait_until([&] { return Probe({"get", ":100"}).out == "4936\n"; }, 30s));
    }

    // The sandbox's own system bus, by its pid inside the sandbox.
    int BusDaemonPid() {
        Process ps = box_.Run({"ps", "-e", "-o", "pid=,comm="});
        std::istringstream lines(ps.Stdout());
        int pid = 0;
        for (std::string name; lines >> pid >> name;) {
            if (name == "dbus-daemon") return pid;
        }
        return 0;
    }
};

TEST_F(SmallClient, LooksUpTheDeviceSessionAndItsAutomaticUser) {
    StartDeviceSession();
    AutologinPaths paths;
    paths.config_dir = box_.Path("/etc/halvermoot");
    paths.runtime_dir = box_.Path("/run/lts");
    autologin_set_user(kStationName, "alice", paths);
    ASSERT_NE(ReadFile("/etc/halvermoot/autologin.conf").find("alice"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {{"get", ":100"}, {}, "4936\n"},  // sent as :100.0
        {{"get", ":100.0"}, {}, "4936\n"}, {{"get", "localhost:100"}, {}, "4936\n"},
        {{"get", ":0"}, {}, "0\n"},        {{"get", "h\xf6st:100"}, {}, "4936\n"},  // ISO-8859-1, sent as UTF-8
        {{"get", "-"}, {}, "0\n"},         {{"current"}, {"DISPLAY=:100"}, "4936\n"},
        {{"current"}, {}, "0\n"},          {{"autologin", "4936"}, {}, "[alice]\n"},
        {{"autologin", "77"}, {}, "[]\n"},
    };
    for (const Case& c : cases) {
        const ProbeResult r = Probe(c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.err, "") << c.args[0];
    }
}

TEST_F(SmallClient, SessionUserAndLogoutReachTheDaemonFromAShortLivedProcess) {
    StartDeviceSession();
    EXPECT_EQ(Probe({"user", "4936", "-"}).status, 0);  // an absent user is not sent
    EXPECT_EQ(Listed("", "AUTHORIZED").find("4936"), std::string::npos);

    ASSERT_EQ(Probe({"user", "4936", "alice"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return Listed("alice", "AUTHORIZED").find("4936") != std::string::npos; }, 20s));

    ASSERT_EQ(Probe({"logout", "4936"}).status, 0);
    EXPECT_TRUE(wait_until([&] { return CallCount("stop 100") == 1; }, 30s)) << ReadFile(kCalls) << LogText();
    EXPECT_TRUE(wait_until([&] { return Probe({"get", ":100"}).out == "0\n"; }, 30s));
}

TEST_F(SmallClient, NoDaemonMeansNoSessionWithTheErrorOnStandardError) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", ":5"}, {"autologin", "5"}}) {
        const ProbeResult r = Probe(args);
        EXPECT_EQ(r.out, args[0] == "get" ? "0\n" : "none\n") << args[0];
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
    // No bus at all: the same answers, and nothing to say.
    const ProbeResult no_bus = Probe({"get", ":5"}, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/no-such-bus"});
    EXPECT_EQ(no_bus.out, "0\n");
    EXPECT_EQ(no_bus.err, "");
    for (const char* op : {"logout", "disconnect"}) EXPECT_EQ(Probe({op, "5"}).status, 0) << op;
}

// A display manager keeps its process when the system bus goes away.
TEST_F(SmallClient, ProcessOutlivesTheBus) {
    StartFake("error");
    Process caller = box_.Spawn({Binary("hv-ts-probe"), "get-twice", ":5", "/run/go"});
    ASSERT_TRUE(wait_until([&] { return caller.Stdout() == "0\n"; }, 20s)) << caller.Stderr();
    const int bus = BusDaemonPid();
    ASSERT_GT(bus, 0);
    box_.Run({"kill", "-TERM", std::to_string(bus)});
    ASSERT_TRUE(box_.WriteFile("/run/go", ""));
    EXPECT_EQ(caller.Wait(20s), 0) << caller.Stderr();
    EXPECT_EQ(caller.Stdout(), "0\n0\n");
}

TEST_F(SmallClient, ErrorAnswersReadAsNoSessionWithTheExceptionOnStandardError) {
    StartFake("error");
    const std::string exception = "Caught remote method exception com.Halvermoot.Test.Failed: fake failure";
    const ProbeResult get = Probe({"get", ":5"});
    EXPECT_EQ(get.out, "0\n");
    EXPECT_EQ(get.err, exception);
    const ProbeResult autologin = Probe({"autologin", "5"});
    EXPECT_EQ(autologin.out, "none\n");
    EXPECT_EQ(autologin.err, exception);
    EXPECT_EQ(ReadFile(kFakeRecord), "GetSessionId :5.0\nIsAutologin 5\n");
}

// A daemon that takes the questions and never answers: the client gives up
// after its own time-out and answers as for an error.
TEST_F(SmallClient, QuestionsToADaemonThatNeverAnswersGiveUp) {
    StartFake("silent");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", ":5"}, {"autologin", "5"}}) {
        const ProbeResult r = Probe(args);
        EXPECT_EQ(r.out, args[0] == "get" ? "0\n" : "none\n") << args[0];
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << args[0] << ": " << r.err;
        // The bus would give up on an answer only after 25 s.
        EXPECT_LT(r.took, 15s) << args[0];
    }
    EXPECT_EQ(ReadFile(kFakeRecord), "GetSessionId :5.0\nIsAutologin 5\n");
}

TEST_F(SmallClient, CallsWithoutReplyNeverWaitForTheDaemon) {
    StartFake("silent");
    // Stopped, the fake answers nothing at all, not even the bus's ping.
    fake_->Signal(SIGSTOP);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"user", "5", "alice"}, {"disconnect", "5"}, {"logout", "5"}}) {
        const ProbeResult r = Probe(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out + r.err, "") << args[0];
        // The bus would give up on an answer only after 25 s.
        EXPECT_LT(r.took, 15s) << args[0];
    }
    fake_->Signal(SIGCONT);
    EXPECT_TRUE(
        wait_until([&] { return ReadFile(kFakeRecord) == "SessionUser 5 alice\ndisconnect 5\nlogout 5\n"; }, 20s))
        << ReadFile(kFakeRecord);
}

}  // namespace
