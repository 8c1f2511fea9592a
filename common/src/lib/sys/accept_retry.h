// What a listening loop does when accept() fails: the errors a new
// connection may cause are tried again at once, those of a listening socket
// that is gone end the loop, and the rest (out of descriptors, memory or
// buffers) wait a growing pause first, so that a later try may succeed
// without spinning on the processor.
#pragma once

#include <algorithm>
#include <cerrno>

#include "sys/sync.h"

constexpr unsigned kAcceptFirstBackoffMs = 100;
constexpr unsigned kAcceptLongestBackoffMs = 1000;

inline bool accept_error_retried_silently(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EPERM || error == ECONNABORTED;
}

// Errors that say the listening socket itself is unusable (closed or shut
// down by its owner included).
inline bool accept_error_breaks_listener(int error) {
    return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP || error == EFAULT;
}

// 100 ms, doubling up to 1 s, until a success resets it.
class Backoff {
public:
    void Wait() {
        sleep_ms(next_ms_);
        next_ms_ = std::min(next_ms_ * 2, kAcceptLongestBackoffMs);
    }
    void Reset() { next_ms_ = kAcceptFirstBackoffMs; }

private:
    unsigned next_ms_ = kAcceptFirstBackoffMs;
};
