// Receiving one datagram of the device protocol so that an oversized one is
// seen as such: the length returned is the datagram's own, not what fitted.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct KeldReceived {
    std::size_t length = 0;  // the datagram's full length
    std::size_t stored = 0;  // the bytes placed in the buffer
    sockaddr_in from{};
    bool truncated() const { return length > stored; }
};

// One recvfrom with MSG_TRUNC; none on a socket error (errno set).
std::optional<KeldReceived> keld_receive(int fd, std::span<std::uint8_t> buffer, int flags = 0);
