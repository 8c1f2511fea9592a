// The request and answer helper against peer sockets on loopback: how many
// answers it takes, the real length of one that does not fit, and that only
// the peer's address counts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "clientlib/udp_request.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Runs UdpRequest against real loopback sockets that play the device. A peer socket is bound
// first, so its port is known before SetPeer passes the address on. A helper thread waits on that
// socket, the request sent by Transact wakes it, and the request's source address tells it where
// to answer. The thread is joined before the results are checked, so nothing still uses the socket
// when the test ends. The last two tests need no peer: one has no usable socket, the other checks
// the plain socket functions.
sockaddr_in loopback(const char* address, std::uint16_t port = 0) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = inet_addr(address);
    return at;
}

// A UDP socket bound to `address`, any port.
class PeerSocket {
public:
    // Port 0 lets the kernel choose a free port, and getsockname reads the choice back. Once
    // bound, the socket queues datagrams, so a request sent before the thread polls is not lost.
    explicit PeerSocket(const char* address = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = loopback(address);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        socklen_t length = sizeof address_;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
    }
    ~PeerSocket() { close(fd_); }

    const sockaddr_in& Address() const { return address_; }
    void SendTo(const sockaddr_in& to, const Bytes& bytes) const {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Waits for one request and answers it with `answers`, in order.
    std::thread AnswerOnce(std::vector<Bytes> answers) const {
        // The answers are copied into the thread but the socket is reached through `this`, so the
        // PeerSocket must outlive the thread.
        return std::thread([this, answers] {
            pollfd readable{fd_, POLLIN, 0};
            // The ten-second limit lets join() return even when no request arrives.
            if (poll(&readable, 1, 10000) != 1) return;
            Bytes request(2048);
            sockaddr_in from{};
            socklen_t length = sizeof from;
            recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            for (const Bytes& answer : answers) SendTo(from, answer);
        });
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

const Bytes kRequest(40, 1);

TEST(UdpRequest, TakesAsManyAnswersAsItHasBuffersAndReportsRealLengths) {
    struct Case {
        const char* what;
        std::vector<std::size_t> answer_sizes;
        std::size_t buffers;
        bool result;
        std::vector<std::size_t> received;
    };
    const Case cases[] = {
        {"one answer, one buffer", {300}, 1, true, {300, 0, 0}},
        {"three answers, three buffers", {300, 292, 50}, 3, true, {300, 292, 50}},
        {"two of three answers", {300, 292}, 3, true, {300, 292, 0}},
        {"more answers than buffers", {300, 292, 50}, 1, true, {300, 0, 0}},
        // A datagram larger than its buffer keeps its own length.
        {"an oversized answer", {4300}, 1, true, {4300, 0, 0}},
        {"no answer", {}, 3, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerSocket device;
        std::vector<Bytes> answers;
        for (std::size_t size : c.answer_sizes) answers.emplace_back(size, 7);
        std::thread peer = device.AnswerOnce(answers);
        UdpRequest request(0, 0, 300ms);
        ASSERT_GE(request.Socket(), 0);
        request.SetPeer(device.Address());
        // The first buffer is 16 bytes too small for the 4300-byte answer, yet r1 must report
        // 4300, not 4284.
        Bytes b1(4284), b2(2048), b3(2048);
        // The lengths start at 9, so an expected 0 proves that Transact resets the length even
        // where no answer came or no buffer was given.
        std::size_t r1 = 9, r2 = 9, r3 = 9;
        const std::span<std::uint8_t> none;
        // An empty span stands for a buffer that is not offered; with one buffer, three answers
        // give {300, 0, 0}.
        const bool ok = request.Transact(kRequest, b1, r1, c.buffers > 1 ? std::span(b2) : none, r2,
                                         c.buffers > 2 ? std::span(b3) : none, r3);
        peer.join();
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ((std::vector<std::size_t>{r1, r2, r3}), c.received);
        if (ok) {
            EXPECT_EQ(request.LastSender().sin_addr.s_addr, device.Address().sin_addr.s_addr);
        }
    }
}

TEST(UdpRequest, DatagramsFromAnotherAddressAreNoAnswer) {
    PeerSocket device("127.0.0.1");
    PeerSocket stranger("127.0.0.2");
    UdpRequest request(0, 0, 500ms);
    request.SetPeer(device.Address());
    // The request is bound to address 0, so only its port is taken from Local() and paired with
    // the loopback address.
    const sockaddr_in to_request = loopback("127.0.0.1", ntohs(request.Local().sin_port));
    // Waiting on the socket before the device answers.
    stranger.SendTo(to_request, Bytes(300, 0xEE));

    std::thread peer = device.AnswerOnce({Bytes(300, 0x11)});
    Bytes answer(2048);
    std::size_t received = 0;
    ASSERT_TRUE(request.Transact(kRequest, answer, received));
    peer.join();
    // Both senders use 300 bytes, so the length cannot tell them apart; the fill byte 0x11 against
    // 0xEE does.
    EXPECT_EQ(received, 300u);
    EXPECT_EQ(answer[0], 0x11);

    // Only the stranger speaks: no answer at all.
    stranger.SendTo(to_request, Bytes(300, 0xEE));
    std::thread quiet = device.AnswerOnce({});
    EXPECT_FALSE(request.Transact(kRequest, answer, received));
    quiet.join();
    // The buffer still holds the earlier answer, so the stranger's bytes were never left in it.
    EXPECT_EQ(answer[0], 0x11);
}

TEST(UdpRequest, WithoutASocketEveryTransactionFails) {
    // An address that is not this host's cannot be bound.
    UdpRequest request(inet_addr("192.0.2.1"), 0);
    EXPECT_EQ(request.Socket(), -1);
    EXPECT_NE(request.LastError(), 0);
    // The peer is a valid address, which leaves the missing socket as the reason for the failure.
    request.SetPeer(loopback("127.0.0.1", 9));
    Bytes answer(64);
    std::size_t received = 0;
    EXPECT_FALSE(request.Transact(kRequest, answer, received));
}

TEST(UdpRequest, SocketHelpers) {
    UdpRequest request(0, 0);
    int fd = request.Socket();
    EXPECT_EQ(get_socket_broadcast(fd), 1) << "broadcast is on after construction";
    EXPECT_TRUE(set_socket_broadcast(fd, false));
    EXPECT_EQ(get_socket_broadcast(fd), 0);
    EXPECT_TRUE(set_socket_receive_timeout(fd, 250000));
    timeval timeout{};
    socklen_t length = sizeof timeout;
    getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length);
    // The kernel keeps it in its own ticks.
    EXPECT_EQ(timeout.tv_sec, 0);
    EXPECT_NEAR(timeout.tv_usec, 250000, 20000);
    // A duplicate is closed so that the descriptor held by the request stays open.
    int copy = dup(fd);
    close_socket(copy);
    EXPECT_EQ(copy, -1);
    close_socket(copy);  // a second close is harmless
    EXPECT_EQ(get_socket_broadcast(-1), 0);
}

}  // namespace
