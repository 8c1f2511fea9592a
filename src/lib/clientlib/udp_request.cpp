/*
 * Sends one datagram to a peer and collects up to three answers on a socket of its own. The
 * constructor binds the socket; SetPeer has to come before Transact, because the stored peer
 * address is both the destination and the filter for incoming datagrams. Transact sends once and
 * calls ReceiveAnswer for each buffer in turn, and each of those calls has its own deadline.
 */
#include "clientlib/udp_request.h"

#include "clientlib/keld_socket.h"
#include "sys/log.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

bool set_socket_broadcast(int fd, bool on) {
    const int value = on ? 1 : 0;
    return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

int get_socket_broadcast(int fd) {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, &length) != 0) return 0;
    return value;
}

bool set_socket_receive_timeout(int fd, long microseconds) {
    // The value goes into the microseconds field alone, so it has to stay below 1,000,000; the
    // kernel refuses more. 0 means no timeout at all.
    const timeval timeout{0, microseconds};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

void close_socket(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

UdpRequest::UdpRequest(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds answer_wait)
    : answer_wait_(answer_wait) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        last_error_ = errno;
        return;
    }
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    // The address is taken in network byte order as it stands, while the port comes in host order
    // and is converted.
    bind_to.sin_addr.s_addr = address;
    bind_to.sin_port = htons(port);
    socklen_t length = sizeof local_;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&bind_to), sizeof bind_to) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local_), &length) != 0) {
        // Saved before the close, which may overwrite errno.
        last_error_ = errno;
        close_socket(fd_);
        return;
    }
    if (get_socket_broadcast(fd_) == 0) set_socket_broadcast(fd_, true);
}

UdpRequest::~UdpRequest() { Close(); }

void UdpRequest::SetPeer(const sockaddr_in& peer) { peer_ = peer; }

void UdpRequest::Close() { close_socket(fd_); }

bool UdpRequest::ReceiveAnswer(std::span<std::uint8_t> buffer, std::size_t& received) {
    using Clock = std::chrono::steady_clock;
    // Fixed once per answer, so that interrupted polls and dropped datagrams use up the same wait
    // instead of starting it anew.
    const auto deadline = Clock::now() + answer_wait_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A negative timeout would make poll wait without end. A remainder under one millisecond
        // is cut to 0, which still gives one look without blocking.
        if (left.count() < 0) return false;
        pollfd readable{fd_, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 1) return false;
        // The sender is looked at first, so a stranger's bytes never reach the buffer.
        const auto peeked = keld_receive(fd_, {}, MSG_DONTWAIT | MSG_PEEK);
        if (!peeked) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        // Only the address is compared, not the port. The empty recv below takes the whole
        // datagram off the queue; without it the next peek would meet the same one again.
        if (peeked->from.sin_family != AF_INET || peeked->from.sin_addr.s_addr != peer_.sin_addr.s_addr) {
            // The socket's port is no secret on the network: only the device answers.
            recv(fd_, nullptr, 0, MSG_DONTWAIT);
            char from[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &peeked->from.sin_addr, from, sizeof from);
            HV_LOG(LOG_LEVEL_WARN, "Device query: datagram of %zu bytes from %s dropped, not the device's address",
                   peeked->length, from);
            continue;
        }
        const auto got = keld_receive(fd_, buffer, MSG_DONTWAIT);
        if (!got) return false;
        // An empty datagram from the peer ends this wait as a failure, even with time left.
        if (got->length == 0) return false;
        last_sender_ = got->from;
        received = got->length;
        return true;
    }
}

bool UdpRequest::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> buffer1,
                          std::size_t& received1, std::span<std::uint8_t> buffer2, std::size_t& received2,
                          std::span<std::uint8_t> buffer3, std::size_t& received3) {
    last_sender_ = {};
    // Cleared ahead of the first early return, so a failed call leaves no lengths from an earlier
    // one.
    received1 = received2 = received3 = 0;
    if (fd_ < 0) return false;
    if (sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) < 0)
        return false;
    if (!ReceiveAnswer(buffer1, received1)) return false;
    // From here on the call succeeds whatever follows. The third wait starts only after a second
    // answer came, so a peer that answers once costs one further wait, not two.
    if (buffer2.empty() || !ReceiveAnswer(buffer2, received2)) return true;
    if (!buffer3.empty()) ReceiveAnswer(buffer3, received3);
    return true;
}

bool UdpRequest::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> buffer,
                          std::size_t& received) {
    std::size_t none2 = 0;
    std::size_t none3 = 0;
    return Transact(request, buffer, received, {}, none2, {}, none3);
}
