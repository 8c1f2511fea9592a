// pam_hvpermit under pam_wrapper in a sandbox: against the real hvltsd with
// a device session on display 100, against no daemon on the bus, and
// against a TerminalServer that answers with an error or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_tree.h"
#include "pam_harness.h"
#include "pam_wrapper_env.h"
#include "terminal_session_fixture.h"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

using Results = std::vector<std::pair<std::string, int>>;

// Linux-PAM's PAM_SUCCESS and PAM_AUTH_ERR, as the harness prints them after the name of each
// entry.
constexpr int kSuccess = 0;
constexpr int kAuthError = 7;
// Logged by the module at LOG_INFO (priority 6) just before it returns PAM_SUCCESS, so it appears
// on the permitting path and on no other.
constexpr const char* kHostLine = "SYSLOG(6): host - autologin!";

class Permit : public TerminalSessionTest {
protected:
    // Runs the module's authenticate entry once for alice. An empty display leaves PAM_XDISPLAY
    // unset, and env can still put a DISPLAY into the program's environment. The module's log
    // lines end up in the run's err, where the tests look for them.
    PamHarnessRun Authenticate(const std::string& display, std::vector<std::string> env = {}) {
        env.push_back(kPamShowModuleLog);
        // As the sole "required" line of the service, the module decides the result of
        // pam_authenticate by itself.
        const std::string service = std::string("auth required ") + hvtest::BuildTreePath(HV_PERMIT_MODULE) + "\n";
        return run_pam_harness(box_, {.service_text = service,
                                      .entries = {"authenticate"},
                                      .user = "alice",
                                      .display = display,
                                      .env = std::move(env)});
    }
};

TEST_F(Permit, PermitsOnlyTheHostDisplay) {
    StartDeviceSession();
    // The id the daemon answers decides: only 0 (no terminal session) permits.
    struct Case {
        const char* what;
        std::string display;
        std::vector<std::string> env;
        uint32_t id;
    };
    // The module copies PAM_XDISPLAY into DISPLAY without overwriting, so a DISPLAY already set
    // wins. With PAM_XDISPLAY ":0" and DISPLAY=:100 it asks about :100, gets kStationId and
    // refuses; with the two swapped it asks about :0, gets 0 and permits.
    const Case cases[] = {
        {"host display", ":0", {}, 0},
        {"terminal display", ":100", {}, kStationId},
        {"terminal display with a host part", "localhost:100.0", {}, kStationId},
        {"DISPLAY kept over the host's PAM_XDISPLAY", ":0", {"DISPLAY=:100"}, kStationId},
        {"DISPLAY kept over a terminal's PAM_XDISPLAY", ":100", {"DISPLAY=:0"}, 0},
        {"DISPLAY alone", "", {"DISPLAY=:100"}, kStationId},
        {"no display at all", "", {}, 0},
    };
    for (const Case& c : cases) {
        const PamHarnessRun run = Authenticate(c.display, c.env);
        const bool permitted = c.id == 0;
        EXPECT_EQ(run.results, (Results{{"authenticate", permitted ? kSuccess : kAuthError}}))
            << c.what << ": " << run.out << run.err;
        // The newline after the number ends the match, so an expected id of 1 is not found in a
        // logged 10.
        EXPECT_NE(run.err.find("SYSLOG(6): session id = " + std::to_string(c.id) + "\n"), std::string::npos)
            << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find(kHostLine) != std::string::npos, permitted) << c.what << ": " << run.err;
    }
}

TEST_F(Permit, OtherEntriesPermitOnATerminalDisplay) {
    StartDeviceSession();
    std::string service;
    // PAM picks the lines to run by kind, so each kind needs its own; the auth line serves both
    // setcred and authenticate.
    for (const char* kind : {"auth", "account", "session", "password"}) {
        service += std::string(kind) + " required " + hvtest::BuildTreePath(HV_PERMIT_MODULE) + "\n";
    }
    // The refusal of authenticate at the end proves that :100 really is a terminal display here,
    // so the successes before it do not come from a host display.
    const PamHarnessRun run = run_pam_harness(
        box_, {.service_text = service,
               .entries = {"setcred", "acct_mgmt", "open_session", "close_session", "chauthtok", "authenticate"},
               .user = "alice",
               .display = ":100"});
    EXPECT_EQ(run.results, (Results{{"setcred", kSuccess},
                                    {"acct_mgmt", kSuccess},
                                    {"open_session", kSuccess},
                                    {"close_session", kSuccess},
                                    {"chauthtok", kSuccess},
                                    {"authenticate", kAuthError}}))
        << run.out << run.err;
}

// Without the daemon there are no terminal sessions: permitted.
TEST_F(Permit, NoDaemonOnTheBusPermits) {
    // Display :100 would be refused if a session were on it; here the query does not end in
    // TS_FAILED and the id stays 0, so the module permits. The second environment points the bus
    // address at another socket path.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/no-such-bus"}}) {
        const PamHarnessRun run = Authenticate(":100", env);
        EXPECT_EQ(run.results, (Results{{"authenticate", kSuccess}})) << run.out << run.err;
        EXPECT_NE(run.err.find(kHostLine), std::string::npos) << run.err;
    }
}

// A daemon that fails may have a terminal session on the display: refused,
// and said so.
TEST_F(Permit, FailingDaemonRefuses) {
    // "error" answers the query with a D-Bus error, "silent" leaves it without a reply; the module
    // must treat both as TS_FAILED.
    for (const char* mode : {"error", "silent"}) {
        SCOPED_TRACE(mode);
        StartFake(mode);
        const PamHarnessRun run = Authenticate(":100");
        EXPECT_EQ(run.results, (Results{{"authenticate", kAuthError}})) << run.out << run.err;
        EXPECT_NE(run.err.find("SYSLOG(3): the terminal server did not answer for display :100"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(kHostLine), std::string::npos) << run.err;
        // Comparing the whole record also shows that the module asks just once. The query carries
        // the screen number, :100.0, while the log line keeps :100.
        EXPECT_EQ(ReadFile(kFakeRecord), "GetSessionId :100.0\n");
        // The fake exits when its bus name is taken, so this one has to go before the next mode
        // starts. EXPECT checks do not leave the loop, so this line is reached even after a failed
        // one.
        StopFake();
    }
}

// The demo of the examples folder, as an administrator would run it.
TEST_F(Permit, PamtesterDemoRuns) {
    Process demo =
        box_.Run({hvtest::BuildTreePath(HV_PAMTESTER_DEMO), hvtest::BuildTreePath(HV_PERMIT_MODULE), "alice", ":0"},
                 {.env = pam_wrapper_sanitizer_environment()});
    EXPECT_EQ(demo.Wait(0ms), 0) << demo.Stdout() << demo.Stderr();
    EXPECT_NE(demo.Stdout().find("successfully authenticated"), std::string::npos) << demo.Stdout() << demo.Stderr();
}

}  // namespace
