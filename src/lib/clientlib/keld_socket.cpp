/*
 * Wraps recvfrom so that a caller learns both how long a datagram was and how much of it was kept.
 */
#include "clientlib/keld_socket.h"

#include <sys/socket.h>

#include <algorithm>

std::optional<KeldReceived> keld_receive(int fd, std::span<std::uint8_t> buffer, int flags) {
    KeldReceived received;
    socklen_t from_length = sizeof received.from;
    const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), flags | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&received.from), &from_length);
    if (n < 0) return std::nullopt;
    received.length = static_cast<std::size_t>(n);
    // A 3,000-byte datagram in a 2,048-byte buffer gives length 3,000 and stored 2,048.
    received.stored = std::min(received.length, buffer.size());
    return received;
}
