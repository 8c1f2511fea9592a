// Where the send loop of a session's link sleeps between passes: an epoll
// set over the 10 ms timer (a timerfd), the wake eventfd of other threads
// and the descriptors whose input is work for the loop. An idle link so
// wakes once per timer tick instead of once per millisecond.
#pragma once

#include <array>
#include <cstdint>

struct LinkState;

class LinkWaiter {
public:
    // What can end a wait; a bit each in Wait's answer.
    enum Source : uint32_t { kTimer, kWake, kAudioFolder, kAudioSink, kStreamNotice, kSourceCount };

    // Makes the set, the timer (stopped) and the wake eventfd, which it
    // publishes in state.wake_fd. Ready() is false when any of them failed.
    explicit LinkWaiter(LinkState& state);
    ~LinkWaiter();
    LinkWaiter(const LinkWaiter&) = delete;
    LinkWaiter& operator=(const LinkWaiter&) = delete;

    bool Ready() const { return epoll_ >= 0 && timer_ >= 0 && wake_ >= 0; }
    // Every 10 ms, first after 9999 us (the send loop's timer ticks);
    // false when the timer could not be set.
    bool StartTimer();

    // Watches `fd` for input as `source` (kAudioFolder and later), armed;
    // -1 ends the watch. The owner calls it before it closes the descriptor.
    void Watch(Source source, int fd);
    // A source that was reported ready is not watched again until armed:
    // its owner arms it when it wants more of its input (not while the
    // device's buffer is full, say). Costs a system call only then.
    void Arm(Source source);

    // Sleeps until a watched source is ready, a signal comes or `timeout_ms`
    // has passed (negative: no limit, the timer ends it). The timer's ticks
    // are counted into the tick flags and the wakes taken. Answers the bits
    // (1 << Source) of the sources that were ready.
    uint32_t Wait(int timeout_ms);

private:
    LinkState& state_;
    int epoll_ = -1;
    int timer_ = -1;
    int wake_ = -1;
    std::array<int, kSourceCount> watched_{};
    std::array<bool, kSourceCount> armed_{};
};
