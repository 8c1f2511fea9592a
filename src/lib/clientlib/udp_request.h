// The blocking request and answer over one private UDP socket with which a
// device record asks one device a question: one datagram out, then up to
// three answers, each waited for up to a second. Used as a local object.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// Socket helpers. Each takes a descriptor.
bool set_socket_broadcast(int fd, bool on);
// The option's value, or 0 when it cannot be read.
int get_socket_broadcast(int fd);
// SO_RCVTIMEO of 0 seconds and `microseconds`.
bool set_socket_receive_timeout(int fd, long microseconds);
// Closes the descriptor in `fd`, if any, and sets it to -1.
void close_socket(int& fd);

class UdpRequest {
public:
    static constexpr std::chrono::milliseconds kAnswerWait{1000};

    // Binds a UDP socket to `address` and `port` (both 0: any address, a port
    // the system chooses) with broadcast allowed. On failure the socket stays
    // -1 and LastError() holds the errno; every Transact then fails.
    UdpRequest(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds answer_wait = kAnswerWait);
    ~UdpRequest();
    UdpRequest(const UdpRequest&) = delete;
    UdpRequest& operator=(const UdpRequest&) = delete;

    void SetPeer(const sockaddr_in& peer);

    // Sends `request` to the peer once and waits for the first answer, then,
    // when buffer 2 (and 3) are given, for one more each. A `received` is the
    // answer's own length, which exceeds its buffer's size when the datagram
    // did not fit; 0 for an answer that did not come. Only datagrams from
    // the peer's IPv4 address count as answers (any port): others are
    // dropped and logged. False when the send fails or no first answer comes.
    bool Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> buffer1, std::size_t& received1,
                  std::span<std::uint8_t> buffer2, std::size_t& received2, std::span<std::uint8_t> buffer3,
                  std::size_t& received3);
    bool Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> buffer, std::size_t& received);

    void Close();

    int Socket() const { return fd_; }
    int LastError() const { return last_error_; }
    const sockaddr_in& Local() const { return local_; }
    const sockaddr_in& LastSender() const { return last_sender_; }

private:
    // One datagram from the peer's address within the answer wait; its full
    // length, or none.
    bool ReceiveAnswer(std::span<std::uint8_t> buffer, std::size_t& received);

    int fd_ = -1;
    int last_error_ = 0;
    std::chrono::milliseconds answer_wait_;
    sockaddr_in peer_{};
    sockaddr_in local_{};
    sockaddr_in last_sender_{};
};
