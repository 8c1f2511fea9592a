// The device's side of a fuzz run: the input goes into a socket pair.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// Writes what fits into the socket buffer and ends the device's side.
inline void FeedDevice(int fd, const uint8_t* data, size_t size) {
    int buffer = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (size_t sent = 0; sent < size;) {
        ssize_t n = send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
}
