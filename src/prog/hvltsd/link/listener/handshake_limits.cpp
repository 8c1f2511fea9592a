/*
 * Counts links by their open report pipes and cuts off handshakes that run too long. On the
 * listener side OpenReport adds a read end to a vector, and each check first has DropReported poll
 * it and close the ends that hung up, so the vector's size is the count. The gate has no lock, so
 * its calls belong on one thread. On the link side an atomic holds the write end until it is
 * closed, and HandshakeTimer watches from a thread of its own.
 */
#include "link/listener/handshake_limits.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "sys/log.h"

namespace {

std::atomic<int> g_report_fd{-1};

}  // namespace

HandshakeGate::~HandshakeGate() {
    for (const Waiting& waiting : read_ends_) close(waiting.fd);
}

void HandshakeGate::DropReported(int wait_ms) {
    std::vector<pollfd> polled;
    for (const Waiting& waiting : read_ends_) polled.push_back({waiting.fd, POLLIN, 0});
    // With nothing to watch, poll only sleeps out the wait.
    if ((polled.empty() && wait_ms == 0) || poll(polled.data(), polled.size(), wait_ms) <= 0) return;
    std::vector<Waiting> still;
    for (size_t i = 0; i < polled.size(); ++i) {
        // The link writes nothing: any event means its end is closed.
        if (polled[i].revents) {
            close(polled[i].fd);
        } else {
            still.push_back(read_ends_[i]);
        }
    }
    read_ends_.swap(still);
}

GateRefusal HandshakeGate::Check(uint32_t address) {
    // Pending prunes first, so the count per address below sees no link that has already reported.
    if (Pending() >= limit_) return GateRefusal::kAll;
    size_t of_address = static_cast<size_t>(std::count_if(
        read_ends_.begin(), read_ends_.end(), [address](const Waiting& w) { return w.address == address; }));
    return of_address >= per_address_limit_ ? GateRefusal::kAddress : GateRefusal::kNone;
}

GateRefusal HandshakeGate::CheckWaiting(uint32_t address, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        GateRefusal refusal = Check(address);
        // Rounded up: with 0.4 ms left, a truncated 0 would end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (refusal != GateRefusal::kAll || left.count() <= 0) return refusal;
        DropReported(static_cast<int>(left.count()));
    }
}

size_t HandshakeGate::Pending() {
    DropReported();
    return read_ends_.size();
}

std::optional<int> HandshakeGate::OpenReport(uint32_t address) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    read_ends_.push_back({ends[0], address});
    return ends[1];
}

void AdoptHandshakeReport(int fd) {
    struct stat status {};
    // Only the pipe of the listener: a link started otherwise has none.
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0) return;
    // A program the link runs would otherwise keep a copy of the write end open, and the listener
    // would go on counting the link.
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    g_report_fd.store(fd);
}

void ReportHandshakeDone() {
    // The exchange gives the descriptor to one caller, so a second call cannot close a number
    // reused since.
    int fd = g_report_fd.exchange(-1);
    if (fd >= 0) close(fd);
}

HandshakeTimer::HandshakeTimer(int socket, int seconds) {
    watch_ = std::thread([this, socket, seconds] {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; })) return;
        expired_ = true;
        HV_LOG(LOG_LEVEL_ERROR, "The device did not finish its handshake within %d seconds", seconds);
        shutdown(socket, SHUT_RD);
    });
}

bool HandshakeTimer::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the watch cannot miss it between testing the predicate and going
        // to sleep.
        stopped_ = true;
    }
    done_.notify_all();
    if (watch_.joinable()) watch_.join();
    return expired_;
}

HandshakeTimer::~HandshakeTimer() { Stop(); }
