// An oversized answer cut to the buffer is seen as oversized, so a block
// reply of 2,109 bytes is not taken for one of exactly 2,108.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "clientlib/keld_replies.h"
#include "clientlib/keld_socket.h"
#include "keld_golden.h"

namespace {

// Sends real UDP datagrams between two loopback sockets to check how a receive reports a datagram
// larger than its buffer. The receiver's address is read back once both sockets are bound, and
// each send goes there. The destructor closes both sockets.
struct LoopbackPair {
    LoopbackPair() {
        for (int* fd : {&receiver, &sender}) {
            *fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(*fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
        }
        // Binding to port 0 lets the system choose a free port, so the real one has to be asked
        // for before anything can be sent.
        socklen_t length = sizeof address;
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~LoopbackPair() {
        close(receiver);
        close(sender);
    }
    void send(const keld_golden::Bytes& bytes) const {
        sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    int receiver = -1;
    int sender = -1;
    sockaddr_in address{};
};

TEST(KeldReceive, ReportsTheDatagramsOwnLength) {
    LoopbackPair pair;
    keld_golden::Bytes buffer(kKeldBlockForm1Size);
    for (std::size_t size : {kKeldBlockForm1Size, kKeldBlockForm1Size + 1, std::size_t{40}}) {
        pair.send(keld_golden::request({14, 178, static_cast<std::uint32_t>(size)}));
        auto received = keld_receive(pair.receiver, buffer);
        ASSERT_TRUE(received) << size;
        EXPECT_EQ(received->length, size);
        EXPECT_EQ(received->truncated(), size > buffer.size());
        EXPECT_EQ(received->from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        // Truncation has to be ruled out first. A datagram of 2109 bytes leaves exactly 2108 in
        // the buffer, and the reply check, which sees only those, would find the length right.
        const bool whole_block =
            !received->truncated() &&
            keld_check_typed_reply(std::span(buffer).first(received->stored), 178, kKeldBlockForm1Size).accepted();
        EXPECT_EQ(whole_block, size == kKeldBlockForm1Size) << size;
    }
    // A failed receive gives an empty result, not a zero length.
    EXPECT_FALSE(keld_receive(-1, buffer));
}

}  // namespace
