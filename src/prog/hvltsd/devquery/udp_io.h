// One UDP request and its reply, to a network access device.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

constexpr std::chrono::milliseconds kUdpIOReplyTimeout = std::chrono::seconds(5);

class UdpIO {
public:
    // `address` in network byte order, `port` in host order.
    UdpIO(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout = kUdpIOReplyTimeout);
    virtual ~UdpIO();
    UdpIO(const UdpIO&) = delete;
    UdpIO& operator=(const UdpIO&) = delete;

    // Sends the request and waits for one reply from the device's own
    // address; datagrams from any other sender are dropped (and logged) while
    // the wait goes on. The reply buffer is zeroed first; a longer reply is cut
    // to the buffer. False, with `reply_length` untouched, on a failed send, no
    // reply in time, a receive error or an empty datagram.
    bool Exchange(const void* request, std::size_t request_length, void* reply, std::size_t reply_capacity,
                  std::size_t* reply_length);

    // The full length of the last reply taken, which is more than the
    // reply length when the datagram was cut to the buffer; 0 when none.
    std::size_t DatagramLength() const { return datagram_length_; }

private:
    sockaddr_in destination_{};
    sockaddr_in source_{};
    int socket_ = -1;
    std::size_t datagram_length_ = 0;
    std::chrono::milliseconds timeout_;
};
