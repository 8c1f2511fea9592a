// pam_halvermoot under pam_wrapper in a sandbox: against the real hvltsd with
// a device session on a display of hvdm's test module, and against a fake
// TerminalServer that records the calls it gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "config/autologin.h"
#include "pam_harness.h"
#include "pam_wrapper_env.h"
#include "terminal_session_fixture.h"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The tests run PAM stacks in the sandbox and compare three views of each run: the result codes,
// the PAM environment that helper modules fill, and the syslog records. The first test checks whom
// the module lets in and with which token, the second which calls reach a fake daemon, the third a
// whole log-in and log-out through the shipped service. Settings, the automatic user and the start
// of the log range have to be in place before a stack runs, because the checks afterwards look
// only at what that run left behind.
constexpr const char* kSettingsFile = "/etc/halvermoot/pam_halvermoot.conf";
constexpr const char* kSiteToken = "Site-T0ken";
// The session id the daemon gives for display 100, kept as text because it is searched for in text
// output.
constexpr const char* kStationIdText = "4936";

constexpr int kSuccess = 0;       // PAM_SUCCESS
constexpr int kUserUnknown = 10;  // PAM_USER_UNKNOWN
constexpr const char* kSystemModules = "/usr/lib/x86_64-linux-gnu/security/";

using Results = std::vector<std::pair<std::string, int>>;

// pam_halvermoot, then the probe (the process's DISPLAY) and pam_get_items
// (PAM_AUTHTOK and PAM_USER into the PAM environment).
std::string TableService() {
    // A failing "required" module does not end the stack, so the two helpers still run and report
    // the items after a refusal. They are "optional", so the module's own code remains the result.
    return std::string("auth required ") + hvtest::BuildTreePath(HV_HALVERMOOT_MODULE) + "\n" +  //
           "auth optional " + hvtest::BuildTreePath(HV_PROBE_MODULE) + "\n" +                    //
           "auth optional " + pam_wrapper_module("pam_get_items.so") + "\n" +                    //
           "session required " + hvtest::BuildTreePath(HV_HALVERMOOT_MODULE) + "\n";
}

// The module's own answer in the result: PAM_IGNORE skips pam_deny and
// ends in pam_permit (0); any other answer ends the stack with itself.
std::string AnswerService() {
    // A stack in which each module answers PAM_IGNORE does not succeed by itself; pam_permit at
    // the end turns the skip into a plain 0.
    return std::string("auth [ignore=1 default=die] ") + hvtest::BuildTreePath(HV_HALVERMOOT_MODULE) + "\n" +  //
           "auth requisite " + kSystemModules + "pam_deny.so\n" +                                              //
           "auth required " + kSystemModules + "pam_permit.so\n" +                                             //
           "session required " + hvtest::BuildTreePath(HV_HALVERMOOT_MODULE) + "\n";
}

// Adds to the session fixture what the tests here share: running a stack with logging on, reading
// the log from a given record on, and preparing the two inputs of a decision, the automatic user
// and the settings file.
class Halvermoot : public TerminalSessionTest {
protected:
    PamHarnessRun Harness(PamHarnessCall call) {
        // Sends the modules' pam_syslog lines to syslog, where LogSince finds them. The call is
        // taken by value, so the caller's environment list stays as it was.
        call.env.push_back("PAM_WRAPPER_USE_SYSLOG=1");
        return run_pam_harness(box_, call);
    }

    // `first` is the record count taken before a run, so the text holds only what was logged
    // since. A count equal to the present size gives an empty text.
    std::string LogSince(size_t first) {
        const std::vector<SyslogRecord> records = box_.Log();
        std::string text;
        for (size_t i = first; i < records.size(); ++i) text += records[i].message + "\n";
        return text;
    }

    // `line` (when asked) shows up in the log after record `first`.
    void ExpectLogged(size_t first, const char* line, const char* what) {
        if (line == nullptr) return;
        // Polled, since a record can arrive after the process that wrote it has ended.
        EXPECT_TRUE(wait_until([&] { return LogSince(first).find(line) != std::string::npos; }, 20s))
            << what << ": " << LogSince(first);
    }

    // The automatic log-in user as the daemon stores it.
    void ConfigureAutologin(const char* user) {
        AutologinPaths paths;
        paths.config_dir = box_.Path("/etc/halvermoot");
        paths.runtime_dir = box_.Path("/run/lts");
        autologin_set_user(kStationName, user, paths);
    }

    void WriteSettings(const char* text, mode_t mode) {
        const std::string path = box_.Path(kSettingsFile);
        // Removed in every case: a null text has to leave no file, and a new file must not inherit
        // the mode of the one before.
        std::remove(path.c_str());
        if (text == nullptr) return;
        ASSERT_TRUE(box_.WriteFile(kSettingsFile, text));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
};

// kSite and kSiteOthersWrite put the same text in the file and differ only in the mode, 0600
// against 0606.
enum class Settings { kNone, kSite, kSiteOthersWrite };

struct AuthCase {
    const char* what;
    struct {
        const char* autologin_user;  // as configured for the station
        Settings settings;
        const char* user;
        const char* xdisplay;
        const char* display;  // DISPLAY before; null: unset
    } given;
    struct {
        int code;
        // One blank in the run without a user: the entry exists then, so it is not the "(none)"
        // that stands for a missing one.
        const char* pam_user;
        const char* authtok;  // null: none
        const char* display;  // after the module
        const char* logged;   // a line the case writes; null: none asked
    } expect;
};

TEST_F(Halvermoot, DecidesOnTheDaemonsAutomaticUserForTheSessionOfTheDisplay) {
    StartDeviceSession();
    // Success needs a display with a session, a user who is that station's automatic one, and a
    // uid of at least 1000. ":100" and "localhost:100" both end as DISPLAY ":100.0". In the last
    // case the DISPLAY of ":0" wins over PAM_XDISPLAY, so alice is refused although the session on
    // :100 would admit her.
    const AuthCase cases[] = {
        {"alice, token from the settings",
         {"alice", Settings::kSite, "alice", ":100", nullptr},
         {kSuccess, "alice", kSiteToken, ":100.0", "automatic log-in of alice"}},
        {"alice, no settings file",
         {"alice", Settings::kNone, "alice", ":100", nullptr},
         {kSuccess, "alice", "penqivaxt", ":100.0", nullptr}},
        {"settings that others can write",
         {"alice", Settings::kSiteOthersWrite, "alice", ":100", nullptr},
         {kSuccess, "alice", "penqivaxt", ":100.0", "pam_halvermoot.conf can be written by others; it is ignored"}},
        {"bob is not the automatic user",
         {"alice", Settings::kSite, "bob", ":100", nullptr},
         {kUserUnknown, "bob", nullptr, ":100.0", "pam user= bob, autologin user= alice"}},
        {"automatic user below uid 1000",
         {"svc", Settings::kSite, "svc", ":100", nullptr},
         {kUserUnknown, "svc", nullptr, ":100.0", "autologin = svc"}},
        {"no user yet",
         {"alice", Settings::kSite, nullptr, ":100", nullptr},
         {kUserUnknown, " ", nullptr, ":100.0", nullptr}},
        {"host part and no screen",
         {"alice", Settings::kNone, "alice", "localhost:100", nullptr},
         {kSuccess, "alice", "penqivaxt", ":100.0", nullptr}},
        {"display of no session",
         {"alice", Settings::kSite, "alice", "localhost:12", nullptr},
         {kUserUnknown, "alice", nullptr, ":12.0", "session id = 0"}},
        {"DISPLAY already set stays",
         {"alice", Settings::kSite, "alice", ":100", ":0"},
         {kUserUnknown, "alice", nullptr, ":0", "DISPLAY :0 differs from PAM_XDISPLAY :100; DISPLAY is used"}},
    };
    const std::string site = std::string("[autologin]\ntoken=") + kSiteToken + "\n";
    for (const AuthCase& c : cases) {
        ConfigureAutologin(c.given.autologin_user);
        WriteSettings(c.given.settings == Settings::kNone ? nullptr : site.c_str(),
                      c.given.settings == Settings::kSiteOthersWrite ? 0606 : 0600);
        // Taken before the run: several cases are for alice, and a line from an earlier one could
        // otherwise satisfy this one.
        const size_t log_start = box_.Log().size();
        std::vector<std::string> env;
        if (c.given.display != nullptr) env.push_back(std::string("DISPLAY=") + c.given.display);
        const PamHarnessRun run = Harness({.service_text = TableService(),
                                           .entries = {"authenticate"},
                                           .user = c.given.user,
                                           .display = c.given.xdisplay,
                                           .env = env});
        // The status tells whether the harness itself ran to its end; PAM's answers are in the
        // results and mean nothing without it.
        ASSERT_EQ(run.status, 0) << c.what << run.out << run.err;
        EXPECT_EQ(run.results, (Results{{"authenticate", c.expect.code}})) << c.what << ": " << run.out;
        // pam_get_items shows the items in the PAM environment.
        EXPECT_EQ(run.env.count("PAM_USER") ? run.env.at("PAM_USER") : "(none)", c.expect.pam_user) << c.what;
        // A refused user must find no token at all, so a missing entry is told apart from any
        // value.
        EXPECT_EQ(run.env.count("PAM_AUTHTOK") ? run.env.at("PAM_AUTHTOK") : "(none)",
                  c.expect.authtok != nullptr ? c.expect.authtok : "(none)")
            << c.what;
        // The probe reads this from the process environment after the module has run, which shows
        // that the module changed DISPLAY for the process and not just a PAM item.
        EXPECT_EQ(run.env.count("PROCESS_DISPLAY") ? run.env.at("PROCESS_DISPLAY") : "(none)", c.expect.display)
            << c.what;
        ExpectLogged(log_start, c.expect.logged, c.what);
    }
    // The whole log of all cases is searched, as neither the site's token nor the default one may
    // appear in it, whether the log-in succeeded or not.
    const std::string log = LogSince(0);
    EXPECT_NE(log.find("session id = 4936"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSiteToken), std::string::npos) << log;
    EXPECT_EQ(log.find("penqivaxt"), std::string::npos) << log;
}

// One run of several entries in a row. The results stand in the order of the entries, and the
// calls must match in text, number and order; an empty text means that the daemon was not called.
struct CallCase {
    const char* what;
    const char* user;
    const char* xdisplay;
    std::vector<std::string> entries;
    Results results;
    const char* calls;   // what the fake recorded
    const char* logged;  // null: none asked
};

// What is asked of the daemon, and what is not, read from the fake's record.
TEST_F(Halvermoot, CallsTheDaemonOnlyWhereItHasSomethingToAsk) {
    StartFake("error");
    // In the first case, authenticate asks for the session id and stops at 0, open_session asks
    // again and reports the user, and close_session asks once more and logs nobody out. Without a
    // user, open_session has no name to report, so SessionUser is left out.
    const CallCase cases[] = {
        {"host display: no IsAutologin, no HV_SESSION, no logout",
         "alice",
         ":0",
         {"authenticate", "open_session", "close_session"},
         {{"authenticate", kUserUnknown}, {"open_session", kSuccess}, {"close_session", kSuccess}},
         "GetSessionId :0.0\nGetSessionId :0.0\nSessionUser 0 alice\nGetSessionId :0.0\n",
         "session id = 0"},
        {"the greeter takes no part",
         "lightdm",
         ":5",
         {"authenticate", "open_session", "close_session"},
         {{"authenticate", kSuccess}, {"open_session", kSuccess}, {"close_session", kSuccess}},  // PAM_IGNORE
         "",
         nullptr},
        {"open without a user",
         nullptr,
         ":5",
         {"open_session"},
         {{"open_session", kSuccess}},
         "GetSessionId :5.0\n",
         "pam_sm_open_session hostusername (none)"},
        {"no display at all",
         "alice",
         "",
         {"open_session", "close_session"},
         {{"open_session", kSuccess}, {"close_session", kSuccess}},
         "",
         nullptr},
    };
    for (const CallCase& c : cases) {
        // Emptied before each run, so that the record compared below holds the calls of this case
        // alone.
        ASSERT_TRUE(box_.WriteFile(kFakeRecord, ""));
        const size_t log_start = box_.Log().size();
        const PamHarnessRun run =
            Harness({.service_text = AnswerService(), .entries = c.entries, .user = c.user, .display = c.xdisplay});
        ASSERT_EQ(run.status, 0) << c.what << run.out << run.err;
        EXPECT_EQ(run.results, c.results) << c.what << ": " << run.out;
        // No case here has a session, so the variable must not be set in any of them.
        EXPECT_EQ(run.env.count("HV_SESSION"), 0u) << c.what;
        EXPECT_EQ(ReadFile(kFakeRecord), c.calls) << c.what;
        ExpectLogged(log_start, c.logged, c.what);
    }
}

// The shipped service file, with the modules' paths, under pamtester: log-in,
// the daemon's view of it, the session's environment, log-out.
TEST_F(Halvermoot, PamtesterLogsAliceInAndOutThroughTheShippedService) {
    StartDeviceSession();
    ConfigureAutologin("alice");
    std::ifstream example(hvtest::BuildTreePath(HV_EXAMPLE_SERVICE));
    // pam_set_items gives PAM_XDISPLAY from the environment to each stack.
    const std::string set_items = pam_wrapper_module("pam_set_items.so") + "\n";
    // Placed ahead of the shipped lines in both stacks, because the modules after it need
    // PAM_XDISPLAY to be set already.
    std::string service = "auth required " + set_items + "session required " + set_items;
    for (std::string line; std::getline(example, line);) {
        // Besides blank lines and comments this drops the @include lines, so the stacks they would
        // pull in take no part in the log-in.
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        // The project's modules as built; the session folder modules work on
        // alice's home and the sandbox's /tmp.
        for (const auto& [name, built] : {std::pair{"pam_halvermoot.so", HV_HALVERMOOT_MODULE},
                                          std::pair{"pam_sessiontmp.so", HV_SESSIONTMP_MODULE},
                                          std::pair{"pam_sessionpulse.so", HV_SESSIONPULSE_MODULE}}) {
            // Only the module name is exchanged for a full path; the control word before it and
            // the arguments after it stay as shipped.
            const size_t module = line.find(name);
            if (module != std::string::npos) line.replace(module, strlen(name), hvtest::BuildTreePath(built));
        }
        const size_t deny = line.find("pam_deny.so");
        if (deny != std::string::npos) line.replace(deny, 11, std::string(kSystemModules) + "pam_deny.so");
        service += line + "\n";
    }
    // Last in the session stack, so that the file it writes shows what all modules before it put
    // into the PAM environment.
    service += std::string("session optional ") + hvtest::BuildTreePath(HV_PROBE_MODULE) + " /run/session.env\n";
    // The file name is the service name that pamtester is given below.
    ASSERT_TRUE(box_.WriteFile(std::string(kPamServiceDir) + "/hvdm-autologin", service));
    const std::string home = box_.Path("/home/alice");
    ASSERT_TRUE(std::filesystem::create_directories(home));
    ASSERT_EQ(chown(home.c_str(), 1001, 1001), 0);

    std::vector<std::string> env = pam_wrapper_environment(HV_PAM_WRAPPER_LIBRARY, kPamServiceDir);
    env.push_back("PAM_XDISPLAY=:100");
    env.push_back("PAM_WRAPPER_USE_SYSLOG=1");
    // Each call is a process of its own. The log-out therefore starts without the PAM handle and
    // environment of the log-in and has to find the session again by its display. An exit code of
    // -1 stands for a process that gave none.
    const auto pamtester = [&](const std::vector<std::string>& operations) {
        std::vector<std::string> argv = {"pamtester", "hvdm-autologin", "alice"};
        argv.insert(argv.end(), operations.begin(), operations.end());
        Process p = box_.Run(argv, {.env = env}, 60s);
        return std::make_pair(p.Wait(0ms).value_or(-1), p.Stdout() + p.Stderr());
    };

    const auto [logged_in, in_text] = pamtester({"authenticate", "open_session"});
    ASSERT_EQ(logged_in, 0) << in_text;
    EXPECT_TRUE(
        wait_until([&] { return Listed("alice", "AUTHORIZED").find(kStationIdText) != std::string::npos; }, 20s));
    // The line end is part of the search, so a longer number that begins with the same digits does
    // not match.
    EXPECT_NE(ReadFile("/run/session.env").find(std::string("HV_SESSION=") + kStationIdText + "\n"), std::string::npos)
        << ReadFile("/run/session.env");

    const auto [logged_out, out_text] = pamtester({"close_session"});
    ASSERT_EQ(logged_out, 0) << out_text;
    // The log-out counts as done when display 100 has been stopped exactly once. This is polled
    // because the stop may come after pamtester has ended.
    EXPECT_TRUE(wait_until([&] { return CallCount("stop 100") == 1; }, 30s)) << ReadFile(kCalls);
    EXPECT_EQ(LogSince(0).find("penqivaxt"), std::string::npos);
}

}  // namespace
