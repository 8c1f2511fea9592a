// Every module that asks the daemon, against a TerminalServer that takes
// each call and never answers: a log-in waits for it only as long as the
// modules' time-out, then the module answers as for a failing daemon, and
// one log line says so.
#include <gtest/gtest.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "pam_harness.h"
#include "terminal_session_fixture.h"
#include "ts_call_timeout.h"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kAlice = 1001;
constexpr const char* kNoAnswer = "SYSLOG(3): the terminal server did not answer for display ";
// Used only to fail a module that hangs on the daemon.
constexpr auto kEntryBound = std::chrono::milliseconds(TS_CALL_TIMEOUT_MS) + 1s;

struct SilenceCase {
    const char* module;  // a build-tree path
    const char* stack;   // "auth" or "session"
    const char* entry;
    const char* xdisplay;  // PAM_XDISPLAY; DISPLAY=:100 when empty
    int code;
    const char* asked;      // the call the daemon took
    const char* otherwise;  // the end of the log line: what the module does instead
};

class SilentDaemon : public TerminalSessionTest {
protected:
    // The lines of `text` that hold `part`, each from `part` on.
    static std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
        std::vector<std::string> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(part);
            if (at != std::string::npos) found.push_back(line.substr(at));
        }
        return found;
    }
};

TEST_F(SilentDaemon, EachModuleGivesUpAfterItsTimeOutAndTakesItsFailurePath) {
    namespace fs = std::filesystem;
    // pam_sessionpulse binds the host's folder of the user in its stead.
    fs::create_directories(box_.Path("/home/alice"));
    ASSERT_EQ(chown(box_.Path("/home/alice").c_str(), kAlice, kAlice), 0);
    StartFake("silent");
    const SilenceCase cases[] = {
        {HV_PAM_HVPERMIT, "auth", "authenticate", ":100", PAM_AUTH_ERR, "GetSessionId :100.0",
         ":100: no automatic log-in"},
        {HV_PAM_HALVERMOOT, "auth", "authenticate", ":100", PAM_USER_UNKNOWN, "GetSessionId :100.0",
         ":100.0: no automatic log-in"},
        {HV_PAM_HALVERMOOT, "session", "open_session", ":100", PAM_SUCCESS, "GetSessionId :100.0",
         ":100.0: taken as the host's display"},
        {HV_PAM_HALVERMOOT, "session", "close_session", ":100", PAM_SUCCESS, "GetSessionId :100.0",
         ":100.0: no log-out sent"},
        {HV_PAM_HVKIOSK, "session", "open_session", ":100", PAM_SUCCESS, "GetOneProgram :100.0",
         ":100.0 (org.freedesktop.DBus.Error.NoReply): no kiosk program"},
        {HV_PAM_SESSIONTMP, "session", "open_session", "", PAM_SUCCESS, "GetSessionId :100",
         ":100 (org.freedesktop.DBus.Error.NoReply): taken as the host's display"},
        {HV_PAM_SESSIONGL, "session", "open_session", "", PAM_SUCCESS, "GetSessionId :100",
         ":100 (org.freedesktop.DBus.Error.NoReply): taken as the host's display"},
        {HV_PAM_SESSIONPULSE, "session", "open_session", "", PAM_SUCCESS, "GetSessionId :100",
         ":100 (org.freedesktop.DBus.Error.NoReply): taken as the host's display"},
    };
    for (const SilenceCase& c : cases) {
        const std::string module = BuildTreePath(c.module);
        SCOPED_TRACE(fs::path(module).filename().string() + " " + c.entry);
        ASSERT_TRUE(box_.WriteFile(kFakeRecord, ""));
        std::vector<std::string> env = {kPamShowModuleLog};
        if (*c.xdisplay == '\0') env.push_back("DISPLAY=:100");
        const PamHarnessRun run =
            run_pam_harness(box_, {.service_text = std::string(c.stack) + " required " + module + "\n",
                                   .entries = {c.entry},
                                   .user = "alice",
                                   .display = c.xdisplay,
                                   .env = env});
        ASSERT_EQ(run.results, (std::vector<std::pair<std::string, int>>{{c.entry, c.code}})) << run.out << run.err;
        ASSERT_EQ(run.took.size(), 1u) << run.out;
        EXPECT_LT(run.took[0].second, kEntryBound);
        EXPECT_EQ(LinesWith(run.err, kNoAnswer), std::vector<std::string>{kNoAnswer + std::string(c.otherwise)})
            << run.err;
        EXPECT_EQ(ReadFile(kFakeRecord).rfind(std::string(c.asked) + "\n", 0), 0u) << ReadFile(kFakeRecord);
    }
}

}  // namespace
