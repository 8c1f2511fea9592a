#include "child_reaper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>

#include "sys/log.h"
#include "sys/signal_install.h"

namespace {

std::atomic<int> g_sigchld_fd{-1};
constexpr char kWakeChild = 'c';
constexpr char kWakeStop = 's';

// The wait status that waitpid would have given for an ended child.
int wait_status_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
    return (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
}

}  // namespace

ChildReaper::ChildReaper(LinkProcessRegistry& registry, ExitHandler on_exit)
    : registry_(registry), on_exit_(std::move(on_exit)) {
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe_[0] = wake_pipe_[1] = -1;
    }
}

ChildReaper::~ChildReaper() {
    Stop();
    for (int fd : wake_pipe_) {
        if (fd >= 0) close(fd);
    }
}

void ChildReaper::OnSigchld(int) {
    int saved = errno;
    int fd = g_sigchld_fd.load();
    if (fd >= 0) {
        ssize_t ignored = write(fd, &kWakeChild, 1);  // a full pipe already holds a wake-up
        (void)ignored;
    }
    errno = saved;
}

void ChildReaper::Start() {
    g_sigchld_fd.store(wake_pipe_[1]);
    install_signal_handler(SIGCHLD, OnSigchld, SignalMask::kNone, SA_RESTART | SA_NOCLDSTOP);
    thread_ = std::thread([this] { Loop(); });
}

void ChildReaper::Stop() {
    if (!thread_.joinable()) return;
    ssize_t ignored = write(wake_pipe_[1], &kWakeStop, 1);
    (void)ignored;
    thread_.join();
    g_sigchld_fd.store(-1);
}

int ChildReaper::ReapNow() {
    int reaped = 0;
    for (pid_t pid : registry_.Snapshot()) {
        // The ended child stays a zombie while its session forgets it: until
        // it is reaped its id cannot be given to another process, so a stop
        // that signals it meanwhile reaches no stranger.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != ECHILD) continue;
        } else if (info.si_pid == 0) {
            continue;  // still running
        }
        ++reaped;
        try {
            on_exit_(pid, wait_status_of(info));
        } catch (const std::exception& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Ending the session of link process %d failed: %s", pid, error.what());
        } catch (...) {
            HV_LOG(LOG_LEVEL_ERROR, "Ending the session of link process %d failed", pid);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        registry_.Remove(pid);
    }
    return reaped;
}

void ChildReaper::Loop() {
    for (;;) {
        pollfd waiting{wake_pipe_[0], POLLIN, 0};
        if (poll(&waiting, 1, -1) < 0 && errno != EINTR) return;
        char wakes[64];
        bool stop = false;
        for (ssize_t n; (n = read(wake_pipe_[0], wakes, sizeof wakes)) > 0;) {
            for (ssize_t i = 0; i < n; ++i) stop = stop || wakes[i] == kWakeStop;
        }
        // One signal may stand for several exits: reap until nothing is left.
        while (ReapNow() > 0) {
        }
        if (stop) return;
    }
}
