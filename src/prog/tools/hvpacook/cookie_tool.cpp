/*
 * Moves the old cookie into the session's folder and then takes the mark away, both relative to
 * one descriptor of the home folder. The home is resolved first, root becomes its owner next, and
 * only then are folders opened, so the file work runs with the user's rights. Each early return
 * gives 0; the reason goes only to the log.
 */
#include "cookie_tool.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "cookie_move.h"
#include "cookie_paths.h"
#include "home_owner.h"

namespace hvpacook {
namespace {

void log_info(const char* format, const char* text) { syslog(LOG_INFO, format, text); }

}  // namespace

int run_cookie_tool(const char* home_variable, const ToolTimings& timings) {
    const auto home = resolve_home(home_variable);
    if (!home) {
        log_info("%s\n", "no home folder: HOME is unset and the user has no password entry");
        return 0;
    }
    if (geteuid() == 0) {
        std::string error;
        if (!become_home_owner(*home, error)) {
            syslog(LOG_INFO, "not moving the cookie as root: %s\n", error.c_str());
            return 0;
        }
    }
    const auto paths = form_cookie_paths(*home);
    if (!paths) {
        log_info("%s\n", "home folder path too long, nothing moved");
        return 0;
    }
    log_info("invalid_cookie is defined as %s\n", paths->old_cookie.c_str());
    log_info("valid_cookie is defined as %s\n", paths->new_cookie.c_str());

    const int home_fd = open(paths->home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd < 0) {
        log_info("cannot open home folder %s\n", paths->home.c_str());
        return 0;
    }
    // The folder may not exist yet, so a negative pulse_fd is no error here: the open is tried
    // again after the wait.
    const int pulse_fd = openat(home_fd, kPulseDirName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pulse_fd >= 0 && exists_at(pulse_fd, kNewCookieName)) {
        log_info("%s", "valid cookie is already in place\n");
    } else if (wait_for_cookie(home_fd, kOldCookieName, timings.cookie_wait)) {
        // The session's folder may have been mounted while we waited.
        const int target_fd =
            pulse_fd >= 0 ? dup(pulse_fd) : openat(home_fd, kPulseDirName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // dup gave target_fd a descriptor of its own, so closing it here leaves pulse_fd open for
        // its own close below.
        if (target_fd >= 0) {
            move_cookie(home_fd, kOldCookieName, target_fd, kNewCookieName);
            close(target_fd);
        }
    } else {
        log_info("gave up waiting for %s\n", paths->old_cookie.c_str());
    }
    if (pulse_fd >= 0) close(pulse_fd);

    // This runs whether or not a cookie was moved, but only after the wait for it has ended. The
    // default 1000 tries at 10 ms take about 10 s when no mark appears.
    if (remove_mark_when_seen(home_fd, kMarkName, timings.mark_tries, timings.mark_interval)) {
        log_info("%s", "found zombie mark\n");
    }
    close(home_fd);
    return 0;
}

}  // namespace hvpacook
