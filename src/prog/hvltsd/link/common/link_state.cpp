/*
 * Defines the process-wide link state, the eventfd write that wakes the send loop, and the mutex
 * that socket writers share.
 */
#include "link/common/link_state.h"

#include <unistd.h>

#include <cstdint>

LinkState g_link_state;

void WakeLinkThread(LinkState& state) {
    const int fd = state.wake_fd.load();
    if (fd < 0) return;
    const uint64_t one = 1;
    // A full counter already wakes the loop.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

std::mutex& LinkSendLock() {
    static std::mutex lock;
    return lock;
}
