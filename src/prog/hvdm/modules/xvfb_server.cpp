/*
 * Runs an X server as leader of its own process group and adds companion programs to that group,
 * so that one signal reaches them all. The constructor blocks the signals that Wait and Stop later
 * take synchronously. The launch functions return right after the fork, so a program that cannot
 * be executed shows up later, in Wait. ReapServer notes the server's end in ended_, which
 * LaunchCompanion, Wait and Stop go by.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace {

constexpr const char* kXvfbPath = "/usr/bin/Xvfb";

// Both children start alike: in the server's group, ended with this
// process, default signals, nothing blocked, no terminal input.
void prepare_child(pid_t group, pid_t parent) {
    // With group 0 the child leads a new group numbered by its own pid; a companion passes the
    // server's pid and joins that group.
    setpgid(0, group);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the session process gone means the display is gone
    // The death signal covers a parent that ends after the prctl call. If it ended earlier, the
    // child already has another parent and would run on alone.
    if (getppid() != parent) _exit(1);
    // Ignored signals and the blocked mask survive exec. With the constructor's mask left in
    // place, SIGTERM would stay pending in the new program.
    for (int sig : {SIGTERM, SIGCHLD, SIGPIPE, SIGUSR1}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
}

[[noreturn]] void exec_server(const std::vector<std::string>& argv, pid_t parent) {
    prepare_child(0, parent);
    // An X server that finds SIGUSR1 ignored tells its parent with SIGUSR1
    // when it accepts clients.
    signal(SIGUSR1, SIG_IGN);
    std::vector<const char*> args;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    execv(args[0], const_cast<char* const*>(args.data()));
    // Reached when execv fails. ReapServer drops the exit status, so the parent sees kServerEnded.
    _exit(127);
}

// tv_nsec must stay below one billion, so whole seconds are split off: 1250 ms gives 1 s and
// 250000000 ns.
timespec to_timespec(int ms) { return {ms / 1000, static_cast<long>(ms % 1000) * 1000000L}; }

}  // namespace

XvfbServer::XvfbServer() {
    sigemptyset(&waited_);
    for (int sig : {SIGTERM, SIGCHLD, SIGUSR1}) sigaddset(&waited_, sig);
    sigprocmask(SIG_BLOCK, &waited_, nullptr);
}

XvfbServer::~XvfbServer() { Stop(0); }

bool XvfbServer::Launch(const XvfbSettings& settings) {
    std::string screen =
        std::to_string(settings.width) + "x" + std::to_string(settings.height) + "x" + std::to_string(settings.depth);
    return LaunchServer({kXvfbPath, ":" + std::to_string(settings.display), "-screen", "0", screen, "-nolisten", "tcp",
                         "-auth", settings.authority_file, "-noreset"});
}

bool XvfbServer::LaunchServer(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) exec_server(argv, parent);
    setpgid(child, child);  // also here: whichever side runs first
    server_ = child;
    ended_ = false;
    return true;
}

bool XvfbServer::LaunchCompanion(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // A companion can join the group just while the server holds it; ended_ is as fresh as the
    // last ReapServer call.
    if (server_ <= 0 || ended_ || argv.empty()) return false;
    std::vector<const char*> args, environment;
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    for (const std::string& entry : env) environment.push_back(entry.c_str());
    args.push_back(nullptr);
    environment.push_back(nullptr);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        prepare_child(server_, parent);
        execve(args[0], const_cast<char* const*>(args.data()), const_cast<char* const*>(environment.data()));
        _exit(127);
    }
    setpgid(child, server_);
    companions_.push_back(child);
    return true;
}

// Without block, a running server makes waitpid return 0 and ended_ stays false. ECHILD counts as
// ended, since no child is left to wait for. Once ended_ is set the pid is not waited for again.
bool XvfbServer::ReapServer(bool block) {
    if (ended_) return true;
    pid_t result;
    do {
        result = waitpid(server_, nullptr, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == server_ || (result < 0 && errno == ECHILD)) ended_ = true;
    return ended_;
}

XvfbWait XvfbServer::Wait(int timeout_ms) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    // Example: 2500 ms from 10.7 s gives 12 s and 1200000000 ns, which the carry below turns into
    // 13.2 s.
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        // Asked on each round, because pending SIGCHLDs merge and one may have been taken
        // elsewhere; the signal alone proves nothing.
        if (ReapServer(false)) return XvfbWait::kServerEnded;
        siginfo_t info = {};
        int sig;
        if (timeout_ms < 0) {
            sig = sigwaitinfo(&waited_, &info);
        } else {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            long left_ms = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000L;
            if (left_ms <= 0) return XvfbWait::kTimedOut;
            timespec left = to_timespec(static_cast<int>(left_ms));
            sig = sigtimedwait(&waited_, &info, &left);
        }
        if (sig == SIGTERM) return XvfbWait::kStopRequested;
        // The sender is compared so that SIGUSR1 from another process does not pass for readiness.
        if (sig == SIGUSR1 && info.si_pid == server_) return XvfbWait::kReady;
        // SIGCHLD, a stray SIGUSR1, EINTR or EAGAIN: look again.
    }
}

bool XvfbServer::CompanionsEnded() {
    for (pid_t& companion : companions_) {
        // An ended companion becomes -1, so Stop does not wait for a pid that is already reaped.
        if (companion > 0 && waitpid(companion, nullptr, WNOHANG) == companion) companion = -1;
    }
    return std::all_of(companions_.begin(), companions_.end(), [](pid_t companion) { return companion <= 0; });
}

void XvfbServer::Stop(int grace_ms) {
    if (server_ <= 0) return;
    // Also when the server ended by itself: the companions are told.
    kill(-server_, SIGTERM);
    if (!ended_) {
        // The timed wait serves as a sleep that a signal cuts short; each round still counts as 10
        // ms.
        for (int waited = 0; !ReapServer(false) && waited < grace_ms; waited += 10) {
            timespec step = to_timespec(10);
            sigtimedwait(&waited_, nullptr, &step);
        }
        if (!ended_) {
            kill(-server_, SIGKILL);
            ReapServer(true);
        }
    }
    // The companions share the same grace: the session starter needs it to
    // end the user's session and close its log-in. Helpers the server
    // started may outlive it in its group.
    for (int waited = 0; waited < grace_ms && !CompanionsEnded(); waited += 10) {
        timespec step = to_timespec(10);
        sigtimedwait(&waited_, nullptr, &step);
    }
    // SIGKILL comes before the blocking waits below, which a companion still running could
    // otherwise hold up without limit.
    kill(-server_, SIGKILL);
    for (pid_t companion : companions_)
        if (companion > 0) waitpid(companion, nullptr, 0);
    companions_.clear();
    server_ = -1;
}
