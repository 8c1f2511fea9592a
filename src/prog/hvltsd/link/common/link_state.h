// The state of a link process. One process serves one device and owns one
// LinkState, which its objects are handed by reference; every word that more
// than one thread or a signal handler touches is a lock-free atomic.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "link/common/tick_flags.h"

struct LinkState {
    std::atomic<uint8_t> running{0};       // all loops of the link run while 1
    std::atomic<uint8_t> stop_request{0};  // set by SIGTERM/SIGINT; taken by the send loop
    std::atomic<int32_t> sending_suspended{1};
    std::atomic<int32_t> tick_flags{0};  // work requests of the timer handler for the send loop
    std::atomic<uint8_t> link_ready{0};
    std::atomic<uint8_t> keyboard_ready{0};
    std::atomic<uint8_t> mouse_ready{0};
    std::atomic<pid_t> send_loop_pid{0};  // running markers: getpid() while the loop runs
    std::atomic<pid_t> receive_pid{0};
    std::atomic<int32_t> display_number{-1};  // the session's display once started; -1 before
    // Down-counters of the timer handler (tick_flags.h).
    std::atomic<int32_t> hid_control_ticks{kFirstTickCount};
    std::atomic<int32_t> video_ticks{kFirstTickCount};
    std::atomic<int32_t> control_ticks{kFirstTickCount};
    // The eventfd on which the send loop sleeps; -1 while none.
    std::atomic<int> wake_fd{-1};
};
static_assert(std::atomic<uint8_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "signal handlers write these words");

// The link process's one instance: its signal handlers write it, and the
// link-mode entry hands it to everything else.
extern LinkState g_link_state;

// Wakes the send loop from another thread (or a signal handler): it has
// work that no timer tick or watched descriptor announces. Without a
// sleeping loop nothing happens. Async-signal-safe.
void WakeLinkThread(LinkState& state);

// Keeps each message on the device socket whole: every writer of the socket
// holds it for the whole message.
std::mutex& LinkSendLock();

// Sending suspended while the session is not yet accepted (value of Run).
constexpr int32_t kSendingSuspendedByRun = 15;
