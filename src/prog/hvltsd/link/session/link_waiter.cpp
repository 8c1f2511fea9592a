/*
 * Registers each descriptor with epoll under its source number, so an event turns straight into a
 * bit of Wait's answer. The timer and the wake eventfd stay armed, and Wait must read them empty.
 * The other sources are one-shot: Wait marks them disarmed and Arm enables them again. watched_
 * and armed_ mirror the epoll set, which lets Arm skip needless system calls.
 */
#include "link/session/link_waiter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"

namespace {

// Ticks counted after one wait at most: a link that was stopped for a long
// time does not spin through them.
constexpr uint64_t kMaxTicksPerWait = 100;

bool control(int epoll, int operation, int fd, uint32_t source, uint32_t flags = 0) {
    epoll_event event{};
    event.events = EPOLLIN | flags;
    event.data.u32 = source;
    return epoll_ctl(epoll, operation, fd, &event) == 0;
}

bool add(int epoll, int fd, uint32_t source) { return control(epoll, EPOLL_CTL_ADD, fd, source); }

}  // namespace

LinkWaiter::LinkWaiter(LinkState& state) : state_(state) {
    watched_.fill(-1);
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Closing only the epoll descriptor is enough to make Ready() false and Wait return 0 at once;
    // the destructor closes the other two.
    if (!Ready() || !add(epoll_, timer_, kTimer) || !add(epoll_, wake_, kWake)) {
        if (epoll_ >= 0) close(epoll_);
        epoll_ = -1;
        return;
    }
    state_.wake_fd.store(wake_);
}

LinkWaiter::~LinkWaiter() {
    // Withdrawn before the close, and only while it is still this waiter's own, so a descriptor
    // published later by another waiter stays.
    if (state_.wake_fd.load() == wake_) state_.wake_fd.store(-1);
    for (int fd : {epoll_, timer_, wake_}) {
        if (fd >= 0) close(fd);
    }
}

bool LinkWaiter::StartTimer() {
    itimerspec period{};
    period.it_interval.tv_nsec = 10'000'000;
    period.it_value.tv_nsec = 9'999'000;
    return Ready() && timerfd_settime(timer_, 0, &period, nullptr) == 0;
}

void LinkWaiter::Watch(Source source, int fd) {
    if (source < kAudioFolder || source >= kSourceCount || epoll_ < 0) return;
    if (watched_[source] >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, watched_[source], nullptr);
    // A failed add leaves -1 in watched_, so a later Arm ignores the source.
    armed_[source] = fd >= 0 && control(epoll_, EPOLL_CTL_ADD, fd, source, EPOLLONESHOT);
    watched_[source] = armed_[source] ? fd : -1;
}

void LinkWaiter::Arm(Source source) {
    if (source < kAudioFolder || source >= kSourceCount || watched_[source] < 0 || armed_[source]) return;
    armed_[source] = control(epoll_, EPOLL_CTL_MOD, watched_[source], source, EPOLLONESHOT);
}

uint32_t LinkWaiter::Wait(int timeout_ms) {
    if (epoll_ < 0) return 0;
    std::array<epoll_event, kSourceCount> events;
    const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout_ms);
    uint32_t ready = 0;
    // A signal or an error gives -1, so the loop is skipped and the answer is 0, as after a
    // timeout.
    for (int i = 0; i < count; ++i) {
        const uint32_t source = events[i].data.u32;
        if (source >= kSourceCount) continue;
        ready |= 1u << source;
        if (source >= kAudioFolder) armed_[source] = false;
        uint64_t value = 0;
        if (source == kTimer && read(timer_, &value, sizeof value) == sizeof value) {
            // The read yields the expirations since the last read and resets them: of 250, 100 are
            // counted and 150 dropped.
            for (uint64_t tick = 0; tick < value && tick < kMaxTicksPerWait; ++tick) CountTimerTick(state_);
        } else if (source == kWake) {
            // Reading zeroes the eventfd, merging several wakes into one; left unread, it would
            // end every later wait immediately.
            [[maybe_unused]] const ssize_t taken = read(wake_, &value, sizeof value);
        }
    }
    return ready;
}
