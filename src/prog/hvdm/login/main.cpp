// hvlogin: turns a display that hvdm started for a terminal session into
// the session of the terminal's automatic log-in user, as a display manager
// does it: PAM log-in, the user's session command, PAM log-out at its end.
//
//   hvlogin [--service NAME] [--session PATH] :N AUTHORITY-FILE
//
// Ends with 0 when the display has no terminal session or the session no
// automatic log-in user (the display then stays as it is), 1 (or 2 for a
// bad command line) when the log-in fails, else with the session's status.
#include <signal.h>
#include <stdlib.h>
#include <syslog.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "authority_copy.h"
#include "login_options.h"
#include "pam_login.h"
#include "session_account.h"
#include "session_environment.h"
#include "session_process.h"
#include "ts_client.h"

namespace {

// The daemon learns a display's session when hvdm reports the display,
// which may come just after the module started this program.
constexpr int kSessionLookupMs = 10000;
constexpr int kSessionLookupStepMs = 250;
// Below the display module's own stop grace, so the log-out still runs.
constexpr int kSessionStopGraceMs = 3000;

struct FreeDeleter {
    void operator()(char* text) const { free(text); }
};

// The terminal session of DISPLAY, asked again for a while; 0 when there is
// none, also when SIGTERM came meanwhile.
uint32_t terminal_session_id() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&stop, sig);
    for (int waited = 0;; waited += kSessionLookupStepMs) {
        uint32_t id = 0;
        if (ts_query_current_session_id(&id) == TS_OK && id != 0) return id;
        if (waited >= kSessionLookupMs) return 0;
        const timespec step = {0, kSessionLookupStepMs * 1000000L};
        if (sigtimedwait(&stop, nullptr, &step) > 0) return 0;
    }
}

int run(const LoginOptions& options) {
    setenv("DISPLAY", options.display.c_str(), 1);  // what the TerminalServer client and PAM modules read
    const uint32_t id = terminal_session_id();
    if (id == 0) {
        syslog(LOG_INFO, "display %s belongs to no terminal session: no log-in", options.display.c_str());
        return 0;
    }
    const std::unique_ptr<char, FreeDeleter> user(ts_is_autologin(id));
    if (!user) {
        syslog(LOG_ERR, "the terminal server did not say the automatic log-in user of session %u", id);
        return 1;
    }
    if (user.get()[0] == '\0') {
        syslog(LOG_INFO, "session %u on %s has no automatic log-in user: no log-in", id, options.display.c_str());
        return 0;
    }
    const std::optional<UserAccount> account = find_session_account(user.get());
    if (!account) {
        syslog(LOG_ERR, "refusing the automatic log-in of %s: no such user", user.get());
        return 1;
    }
    if (account->uid < kFirstRegularUid) {
        syslog(LOG_ERR, "refusing the automatic log-in of %s: uid %u is below %u", account->name.c_str(),
               static_cast<unsigned>(account->uid), static_cast<unsigned>(kFirstRegularUid));
        return 1;
    }
    const std::optional<std::string> cookie = read_authority(options.authority_file);
    if (!cookie) return 1;

    std::unique_ptr<PamLogin> login = PamLogin::Open(options.service, account->name, options.display);
    if (!login) return 1;
    if (login->User() != account->name) {
        syslog(LOG_ERR, "refusing the log-in: PAM changed the user %s to %s", account->name.c_str(),
               login->User().c_str());
        return 1;
    }
    const std::vector<std::string> environment =
        session_environment(login->Environment(), *account, options.display, id);
    const pid_t session = start_session(*account, *cookie, environment, options.session);
    if (session < 0) return 1;
    syslog(LOG_INFO, "started the session of %s on %s (terminal session %u)", account->name.c_str(),
           options.display.c_str(), id);
    const int status = wait_for_session(session, kSessionStopGraceMs);
    syslog(LOG_INFO, "the session of %s on %s ended with status %d", account->name.c_str(), options.display.c_str(),
           status);
    login.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    openlog("hvlogin", LOG_PID, LOG_AUTHPRIV);
    // Taken before anything else, so a stop during the log-in still ends
    // the session it starts.
    block_starter_signals();
    const std::variant<LoginOptions, LoginUsageError> parsed =
        parse_login_options(std::vector<std::string>(argv + 1, argv + argc));
    if (const LoginUsageError* error = std::get_if<LoginUsageError>(&parsed)) {
        syslog(LOG_ERR, "%s", error->message.c_str());
        fprintf(stderr, "hvlogin: %s\n", error->message.c_str());
        return 2;
    }
    return run(std::get<LoginOptions>(parsed));
}
