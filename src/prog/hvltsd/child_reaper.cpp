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
        int status = 0;
        pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == 0) continue;  // still running
        if (result < 0 && errno != ECHILD) continue;
        registry_.Remove(pid);
        ++reaped;
        try {
            on_exit_(pid, status);
        } catch (const std::exception& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Ending the session of link process %d failed: %s", pid, error.what());
        } catch (...) {
            HV_LOG(LOG_LEVEL_ERROR, "Ending the session of link process %d failed", pid);
        }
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
