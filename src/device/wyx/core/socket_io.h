// The device's blocking socket primitives: every wait is a poll with a
// time-out, so a silent server, also one that stops in the middle of a
// message, ends the wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "device_log.h"

namespace wyx {

enum class RxStatus {
    kComplete,       // all bytes arrived
    kClosed,         // the peer closed first; count tells how many arrived
    kTimedOut,       // poll failed or nothing arrived within the time-out
    kReceiveFailed,  // recv failed
};

struct RxResult {
    RxStatus status;
    std::size_t count;
};

// A TCP connection with TCP_NODELAY to the first address of `host`; -1
// (logged) when none could be made.
int open_connection(DeviceLog& log, const char* host, uint16_t port);

// Sends all of `data` (MSG_MORE when `more`); the count sent, -1 on failure.
long tx(DeviceLog& log, int socket, const void* data, std::size_t size, bool more);

// Receives exactly `size` bytes, waiting at most `timeout` for each part.
RxResult rx(DeviceLog& log, int socket, void* buffer, std::size_t size, std::chrono::milliseconds timeout);

}  // namespace wyx
