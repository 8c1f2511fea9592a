/*
 * Opens TCP sockets and moves byte counts of a given size over them. open_connection hands back a
 * descriptor that tx and rx take as an argument; neither closes it, so that stays with the caller.
 * Both transfer loops pair poll with a non-blocking call: poll does the waiting, then send or recv
 * takes what the socket can handle at that moment and a local counter moves on. No state is kept
 * between calls.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wyx {

namespace {

constexpr int kSendPollMs = 1000;

}  // namespace

int open_connection(DeviceLog& log, const char* host, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log.Log(1, "(%s) %s\n", __func__, std::strerror(errno));
        return -1;
    }
    int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        // The log comes before close, which may itself change errno.
        log.Log(1, "(%s) %s\n", __func__, std::strerror(errno));
        close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host, nullptr, &hints, &found);
    if (lookup != 0 || !found) {
        log.Log(1, "(%s) gethostbyname errno %d", __func__, lookup);
        close(fd);
        return -1;
    }
    // The copy must be made before freeaddrinfo releases the list; the AF_INET hint is what makes
    // the cast to sockaddr_in valid.
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    // The lookup was given no service name, so the port has to be filled in here, in network byte
    // order.
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        log.Log(1, "(%s) %s\n", __func__, std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

long tx(DeviceLog& log, int socket, const void* data, std::size_t size, bool more) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        errno = 0;
        pollfd waiting{socket, POLLOUT, 0};
        const int ready = poll(&waiting, 1, kSendPollMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) {
            log.Log(1, "(%s) poll err ds%s\n", __func__, std::strerror(errno));
            return -1;
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process. With MSG_DONTWAIT a call may take only part: of 1000 bytes, 600 may go now,
        // and the loop then offers the other 400 from bytes + 600.
        const ssize_t n = send(socket, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            log.Log(1, "(%s) %s\n", __func__, std::strerror(errno));
            return -1;
        }
        if (n == 0) {
            log.Log(1, "(%s) prepared %zu bytes sent %zu bytes\n", __func__, size, sent);
            return long(sent);
        }
        sent += std::size_t(n);
    }
    return long(sent);
}

RxResult rx(DeviceLog& log, int socket, void* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t received = 0;
    while (received < size) {
        errno = 0;
        pollfd waiting{socket, POLLIN, 0};
        // The time-out starts anew with each poll: at 200 ms, three parts arriving 150 ms apart
        // take 450 ms and still succeed.
        const int ready = poll(&waiting, 1, int(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            log.Log(1, "(%s).. %s\n", __func__, ready == 0 ? "time-out" : std::strerror(errno));
            return {RxStatus::kTimedOut, received};
        }
        // Non-blocking: each part of a message waits in poll, under the time-out.
        const ssize_t n = recv(socket, bytes + received, size - received, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            log.Log(1, "(%s).... %s\n", __func__, std::strerror(errno));
            return {RxStatus::kReceiveFailed, received};
        }
        if (n == 0) {
            std::printf("(%s) expect %zu bytes got %zu bytes\n", __func__, size, received);
            return {RxStatus::kClosed, received};
        }
        received += std::size_t(n);
    }
    return {RxStatus::kComplete, received};
}

}  // namespace wyx
