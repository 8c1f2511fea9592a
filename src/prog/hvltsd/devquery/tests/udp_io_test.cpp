// UdpIO against a loopback device: one request, one reply from the device's
// own address, within the time-out.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>

#include "devquery/udp_io.h"
#include "fake_device.h"

namespace {

using namespace std::chrono_literals;
using Bytes = FakeDevice::Bytes;

// The tests with a silent device or only a stranger wait this out in full, so a larger value
// lengthens each of them.
constexpr auto kShortTimeout = 300ms;

// What one call left behind, kept so that a test can check it after the channel is gone.
struct Exchange {
    bool ok;
    Bytes reply;
    std::size_t length;
    std::chrono::milliseconds took;
    std::size_t datagram_length;
};

Exchange exchange(FakeDevice& device, std::size_t capacity = 64) {
    UdpIO channel(device.Address(), device.Port(), kShortTimeout);
    const Bytes request = {1, 2, 3};
    // The 0xAA filling and the length 12345 are markers: a byte that is still 0xAA was not zeroed,
    // and a length that is still 12345 was not written.
    Exchange result{false, Bytes(capacity, 0xAA), 12345, {}, 0};
    auto start = std::chrono::steady_clock::now();
    result.ok = channel.Exchange(request.data(), request.size(), result.reply.data(), capacity, &result.length);
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    result.datagram_length = channel.DatagramLength();
    return result;
}

TEST(UdpIO, ReplyFromTheDeviceIsTaken) {
    FakeDevice device([](FakeDevice& d, const Bytes& request, const sockaddr_in& from) {
        EXPECT_EQ(request, (Bytes{1, 2, 3}));
        d.Reply({9, 8, 7}, from);
    });
    Exchange r = exchange(device);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 3u);
    EXPECT_EQ(r.datagram_length, 3u);
    // The fourth byte lies past the three-byte reply, so it would still be 0xAA if only the reply
    // had been stored.
    EXPECT_EQ(Bytes(r.reply.begin(), r.reply.begin() + 4), (Bytes{9, 8, 7, 0})) << "the buffer is zeroed first";
}

TEST(UdpIO, LongerReplyIsCutToTheBuffer) {
    // A 100-byte reply meets a 40-byte buffer: the length reports the 40 bytes stored,
    // DatagramLength the 100 sent.
    FakeDevice device([](FakeDevice& d, const Bytes&, const sockaddr_in& from) { d.Reply(Bytes(100, 5), from); });
    Exchange r = exchange(device, 40);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 40u);
    EXPECT_EQ(r.reply, Bytes(40, 5));
    EXPECT_EQ(r.datagram_length, 100u) << "the cut is seen";
}

// From the device, an empty datagram ends the exchange as a failure; the same from a stranger is
// passed over.
TEST(UdpIO, EmptyDatagramIsNoReply) {
    FakeDevice device([](FakeDevice& d, const Bytes&, const sockaddr_in& from) { d.Reply({}, from); });
    Exchange r = exchange(device);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.length, 12345u) << "the length stays untouched";
}

TEST(UdpIO, SilenceEndsAtTheTimeout) {
    // With a null script the device still records the request but answers nothing.
    FakeDevice device(nullptr);
    Exchange r = exchange(device);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.length, 12345u);
    // The clock starts before UdpIO sets its deadline, so even cut down to whole milliseconds the
    // time cannot fall below 300.
    EXPECT_GE(r.took, kShortTimeout);
    EXPECT_LT(r.took, kShortTimeout + 1s);
    EXPECT_EQ(device.Requests().size(), 1u) << "one request, no retry";
}

TEST(UdpIO, ReplyFromAnotherAddressIsDropped) {
    FakeDevice device([](FakeDevice& d, const Bytes&, const sockaddr_in& from) {
        d.ReplyAsStranger({6, 6, 6}, from);
        d.ReplyAsStranger({}, from);  // not even an empty one ends the wait
    });
    Exchange r = exchange(device);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.length, 12345u);
    // An earlier return would mean that one of the stranger's datagrams had ended the wait.
    EXPECT_GE(r.took, kShortTimeout) << "the wait goes on for the device";
}

TEST(UdpIO, DeviceAnswerAfterAStrangerIsTaken) {
    FakeDevice device([](FakeDevice& d, const Bytes&, const sockaddr_in& from) {
        d.ReplyAsStranger(Bytes(10, 6), from);
        d.Reply({4, 2}, from);
    });
    Exchange r = exchange(device);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.length, 2u);
    // The stranger's ten bytes of 6 are received first. The eight zeros behind 4 and 2 show that
    // they were cleared before the shorter reply was taken.
    EXPECT_EQ(Bytes(r.reply.begin(), r.reply.begin() + 10), (Bytes{4, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
