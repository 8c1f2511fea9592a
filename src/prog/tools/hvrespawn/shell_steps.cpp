/*
 * Runs the command as a child while signals arrive as data on a descriptor instead of through
 * handlers. The constructor blocks the signals and opens the signalfd, WaitSignal takes one signal
 * at a time from it, and Run and Pause share it. A signal that arrives between two steps therefore
 * stays pending until the next step reads it.
 */
#include "shell_steps.h"

#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ts_client.h"

extern char** environ;

ShellSteps::ShellSteps(std::string command, std::chrono::milliseconds pause)
    : command_(std::move(command)), pause_(pause) {
    sigemptyset(&handled_);
    sigaddset(&handled_, SIGTERM);
    sigaddset(&handled_, SIGHUP);
    sigaddset(&handled_, SIGCHLD);
    // The signals must be blocked before they can be read from the signalfd, or their normal
    // action would happen instead, which for SIGTERM ends the process.
    sigprocmask(SIG_BLOCK, &handled_, &previous_mask_);
    signals_ = signalfd(-1, &handled_, SFD_CLOEXEC | SFD_NONBLOCK);
}

ShellSteps::~ShellSteps() {
    if (signals_ >= 0) close(signals_);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

uint32_t ShellSteps::SessionId() { return ts_current_session_id(); }

ShellSteps::Wake ShellSteps::WaitSignal(int timeout_ms, int* stop_signal) {
    pollfd watched{signals_, POLLIN, 0};
    const int ready = poll(&watched, 1, timeout_ms);
    // A timeout and a failed or interrupted poll look the same to callers, so they test their own
    // condition again after kNothing.
    if (ready <= 0) return Wake::kNothing;
    signalfd_siginfo info{};
    if (read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return Wake::kNothing;
    if (info.ssi_signo == SIGCHLD) return Wake::kChild;
    if (stop_signal) *stop_signal = static_cast<int>(info.ssi_signo);
    return Wake::kStop;
}

RunEnd ShellSteps::Run() {
    // A stop that came while the daemon was asked starts nothing.
    int stop_signal = 0;
    // Also discards a SIGCHLD left over from the previous run, which waitpid may have reaped
    // before the signal was read.
    for (Wake wake; (wake = WaitSignal(0, &stop_signal)) != Wake::kNothing;) {
        if (wake == Wake::kStop) return RunEnd::kStopped;
    }
    // The command gets the signal dispositions and mask a shell would give it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The set is SIGTERM, SIGHUP and SIGCHLD plus the two added below. The empty mask matters too:
    // a child that inherited the blocked mask would not react to a SIGTERM passed on to it.
    sigset_t defaults = handled_;
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // After "--", a command that begins with "-" is still the command.
    const char* argv[] = {"sh", "-c", "--", command_.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    // A command that cannot be started counts as a run that ended.
    if (spawned != 0) return RunEnd::kEnded;

    bool stopped = false;
    for (;;) {
        int status = 0;
        // The child is tested before each wait. If it ends between the test and the wait, the
        // pending SIGCHLD wakes WaitSignal at once, so its end is not missed.
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child || (reaped < 0 && errno != EINTR)) break;
        stop_signal = 0;
        if (WaitSignal(-1, &stop_signal) == Wake::kStop) {
            // The child has not been reaped at this point, so its pid cannot have been given to
            // another process. The loop goes on until it ends, and a further stop signal is passed
            // on as well.
            kill(child, stop_signal);
            stopped = true;
        }
    }
    return stopped ? RunEnd::kStopped : RunEnd::kEnded;
}

bool ShellSteps::Pause() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + pause_;
    for (Clock::time_point now; (now = Clock::now()) < until;) {
        // The count is cut to whole milliseconds, so 1 is added: with 0.4 ms left, poll waits 1 ms
        // instead of spinning with 0. A SIGCHLD that wakes the wait early only leads to a new
        // calculation.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        if (WaitSignal(static_cast<int>(left), nullptr) == Wake::kStop) return false;
    }
    return true;
}
