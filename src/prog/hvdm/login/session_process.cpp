/*
 * Runs a session as a child under the user's ids and waits for it, passing stop signals on.
 * block_starter_signals must come first, because the wait collects signals synchronously and that
 * needs them blocked. The child drops its rights, writes the cookie, restores normal signal
 * handling and executes the command. If a step fails it exits, and the parent sees that as the
 * session's status.
 */
#include "session_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "authority_copy.h"

namespace {

sigset_t starter_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaddset(&set, sig);
    return set;
}

// The user's ids, set and then checked: a failed or partial drop must
// never run the session with root's rights.
bool become_user(const UserAccount& account) {
    // Groups and gid come before setuid, since afterwards the process no longer has the right to
    // change them.
    if (initgroups(account.name.c_str(), account.gid) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
        syslog(LOG_ERR, "cannot take the ids of %s: %s", account.name.c_str(), strerror(errno));
        return false;
    }
    // The last two calls try to get root back: if either succeeds, the drop was not final and the
    // session is refused.
    if (getuid() != account.uid || geteuid() != account.uid || getgid() != account.gid || getegid() != account.gid ||
        setuid(0) == 0 || seteuid(0) == 0) {
        syslog(LOG_ERR, "the ids of %s did not hold: refusing to start the session", account.name.c_str());
        return false;
    }
    return true;
}

[[noreturn]] void run_session(const UserAccount& account, const std::string& cookie,
                              const std::vector<const char*>& environment, const std::string& command) {
    // Makes the child's pid its group id too, so the parent can signal the whole session with a
    // negative pid.
    setsid();
    if (!become_user(account)) _exit(1);
    if (!write_user_authority(user_authority_path(account.name), cookie)) _exit(1);
    if (chdir(account.home.c_str()) != 0) {
        syslog(LOG_ERR, "cannot enter the home %s of %s: %s", account.home.c_str(), account.name.c_str(),
               strerror(errno));
        _exit(1);
    }
    // Ignored signals and the blocked mask both survive execve, so without these steps the session
    // could not be stopped normally.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    closelog();
    // Closes descriptors 3 and up. The log is closed beforehand and opened anew if execve returns.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    const char* const argv[] = {command.c_str(), nullptr};
    execve(command.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(environment.data()));
    openlog("hvlogin", LOG_PID, LOG_AUTHPRIV);
    syslog(LOG_ERR, "cannot run the session %s: %s", command.c_str(), strerror(errno));
    _exit(127);
}

// Monotonic, so setting the system clock does not move the kill deadline.
long now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int shell_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // As shells report it: an end by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

void block_starter_signals() {
    const sigset_t set = starter_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

pid_t start_session(const UserAccount& account, const std::string& cookie,
                    const std::vector<std::string>& environment, const std::string& command) {
    if (account.uid == 0) return -1;
    // Made before the fork: the child only runs system calls.
    std::vector<const char*> envp;
    for (const std::string& entry : environment) envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) run_session(account, cookie, envp, command);
    if (child < 0) syslog(LOG_ERR, "cannot fork the session of %s: %s", account.name.c_str(), strerror(errno));
    return child;
}

int wait_for_session(pid_t session, int grace_ms) {
    const sigset_t set = starter_signals();
    // Negative while no deadline is running.
    long kill_at = -1;
    for (;;) {
        int status = 0;
        // Asked anew on each pass; SIGCHLD merely wakes the loop. As it is blocked, one that comes
        // between this call and the wait stays pending and ends the wait at once.
        const pid_t ended = waitpid(session, &status, WNOHANG);
        if (ended == session) {
            // The leader is gone, but others of its group may still run; they get a hang-up.
            kill(-session, SIGHUP);
            return shell_status(status);
        }
        if (ended < 0 && errno != EINTR) return 1;
        siginfo_t info;
        int sig;
        if (kill_at < 0) {
            sig = sigwaitinfo(&set, &info);
        } else {
            const long left = kill_at - now_ms();
            if (left <= 0) {
                if (kill(-session, SIGKILL) != 0) kill(session, SIGKILL);
                // With the deadline cleared, the loop waits for the SIGCHLD that follows the kill.
                kill_at = -1;
                continue;
            }
            // Split into seconds and nanoseconds: 2500 ms becomes 2 s and 500000000 ns.
            const timespec wait = {left / 1000, (left % 1000) * 1000000L};
            sig = sigtimedwait(&set, &info, &wait);
        }
        if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) {
            const int passed = sig == SIGHUP ? SIGHUP : SIGTERM;
            // Before its setsid the session has no group of its own yet.
            if (kill(-session, passed) != 0) kill(session, passed);
            // Only the first stop signal sets the deadline; later ones are passed on without
            // extending it.
            if (kill_at < 0) kill_at = now_ms() + grace_ms;
        }
    }
}
