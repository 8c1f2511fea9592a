/*
 * Sends one datagram from an unconnected UDP socket, then receives until the destination's address
 * answers or a fixed deadline passes. Exchange keeps the sender and the full length of the reply
 * in members that it clears at the start of each call, so DatagramLength speaks for the latest
 * call alone.
 */
#include "devquery/udp_io.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clientlib/keld_socket.h"
#include "sys/log.h"

namespace {

std::string address_text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

UdpIO::UdpIO(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout) : timeout_(timeout) {
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(port);
    destination_.sin_addr.s_addr = address;
    // A failure is not reported here: the descriptor stays -1, and Exchange then returns false
    // from its send.
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

UdpIO::~UdpIO() {
    // Linux frees the descriptor even when close reports EINTR; a second
    // close could hit a descriptor that another thread has just opened.
    if (socket_ != -1) close(socket_);
}

bool UdpIO::Exchange(const void* request, std::size_t request_length, void* reply, std::size_t reply_capacity,
                     std::size_t* reply_length) {
    std::memset(&source_, 0, sizeof source_);
    datagram_length_ = 0;
    if (sendto(socket_, request, request_length, 0, reinterpret_cast<const sockaddr*>(&destination_),
               sizeof destination_) < 0) {
        return false;
    }
    // Zeroed only after the send, so a failed send leaves the caller's buffer as it was.
    std::memset(reply, 0, reply_capacity);

    // Set once for the whole call: dropped datagrams and interrupted waits use up the same
    // time-out instead of starting it again.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        // Rounded up, since poll takes whole milliseconds: 0.4 ms left becomes 1, where rounding
        // down would give 0 and end the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{socket_, POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;

        // MSG_TRUNC: a datagram longer than the buffer shows its own length.
        auto received = keld_receive(socket_, std::span(static_cast<std::uint8_t*>(reply), reply_capacity));
        if (!received && errno == EINTR) continue;
        if (!received) return false;
        source_ = received->from;
        // The reply names the device, so only the device may give it.
        if (source_.sin_family != AF_INET || source_.sin_addr.s_addr != destination_.sin_addr.s_addr) {
            HV_LOG(LOG_LEVEL_WARN, "Device query to %s: reply from %s dropped", address_text(destination_).c_str(),
                   address_text(source_).c_str());
            // The dropped datagram is already in the caller's buffer. Without this, its bytes
            // would remain behind a shorter reply or after a time-out.
            std::memset(reply, 0, reply_capacity);
            std::memset(&source_, 0, sizeof source_);
            continue;
        }
        // Tested after the sender, so that an empty datagram ends the wait only when it comes from
        // the device.
        if (received->length == 0) return false;
        datagram_length_ = received->length;
        if (received->truncated()) {
            HV_LOG(LOG_LEVEL_WARN, "Device query to %s: reply of %zu bytes cut to %zu",
                   address_text(destination_).c_str(), received->length, received->stored);
        }
        *reply_length = received->stored;
        return true;
    }
}
