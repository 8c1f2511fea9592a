/*
 * Checks the blocking reads and writes that DeviceConnection offers for the handshake, and the
 * handover of its crypt context. The fixture feeds a byte stream as the device, and ReadMessage
 * then looks for a message on the control slot with a body of at most the given size. Failures
 * have to give null and a log line that tells a lost header from a lost body. The remaining tests
 * cover whole-buffer transfers and two threads that compete for the context.
 */
#include <gtest/gtest.h>

#include "link/framing/device_connection.h"
#include "link/testing/frame_builder.h"
#include "link/testing/link_test_support.h"

namespace {

class HandshakeReading : public LinkSocketTest {
protected:
    uint8_t* Read(std::vector<uint8_t> stream, uint32_t max_body) {
        Feed(std::move(stream));
        // The buffer holds the header and the largest allowed body. It is a member because the
        // returned pointer points into it and is used after Read returns.
        buffer_.assign(kSlotHeaderSize + max_body, 0);
        DeviceConnection connection(link_.socket);
        return connection.ReadMessage(buffer_, max_body, kControlSlot);
    }
    std::vector<uint8_t> buffer_;
};

// The maximum applies to the wanted slot only: the 1000-byte body on slot 2 is passed over
// although the limit is 64. The empty message on slot 3 must not end the search either.
TEST_F(HandshakeReading, DataSlotMessagesAreDrainedUntilTheControlMessage) {
    std::vector<uint8_t> reply = ControlBody(0x101, 24);
    uint8_t* message =
        Read(Concat({Frame(2, std::vector<uint8_t>(1000, 0xEE)), Frame(3, {}), Frame(kControlSlot, reply)}), 64);
    ASSERT_EQ(message, buffer_.data());
    SlotHeader header = DecodeSlotHeader(std::span(buffer_).first<kSlotHeaderSize>());
    EXPECT_EQ(header.slot, kControlSlot);
    EXPECT_EQ(header.length, reply.size());
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), buffer_.begin() + kSlotHeaderSize));
}

// The command word takes 4 bytes, so 60 more make exactly 64; the failure case with 61 makes 65
// and is refused.
TEST_F(HandshakeReading, BodyAtTheMaximumFits) {
    EXPECT_NE(Read(Frame(kControlSlot, ControlBody(1, 60)), 64), nullptr);
}

struct FailureCase {
    const char* what;
    std::vector<uint8_t> stream;
    const char* logged;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class HandshakeReadFailures : public HandshakeReading, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandshakeReadFailures, GiveNullAndALogLine) {
    EXPECT_EQ(Read(GetParam().stream, 64), nullptr) << GetParam().what;
    EXPECT_TRUE(log_.Contains(GetParam().logged)) << GetParam().what;
}

// The number in the log line tells the stage: 1 for a header that did not arrive whole, 3 for a
// missing body, whether that body was wanted or only to be drained.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandshakeReadFailures,
    ::testing::Values(FailureCase{"closed before a header", {1, 2, 3}, "ERROR: read error (1)"},
                      FailureCase{"wanted body above the maximum", Frame(kControlSlot, ControlBody(1, 61)),
                                  "ERROR: buffer to small"},
                      FailureCase{"wanted body cut short", HeaderOnly(kControlSlot, 40), "ERROR: read error (3)"},
                      FailureCase{"other body cut short", HeaderOnly(4, 400), "ERROR: read error (3)"}),
    HV_CASE_NAMES);

TEST_F(HandshakeReading, SendAllWritesEverything) {
    std::vector<uint8_t> bytes(300000, 0x42);
    DeviceConnection connection(link_.socket);
    size_t sent = 0;
    // 300000 bytes can exceed what the socket buffers, so the device's end has to read while
    // SendAll is still writing.
    std::thread sender([&] { EXPECT_TRUE(connection.SendAll(bytes, &sent)); });
    EXPECT_EQ(DeviceRead(bytes.size()), bytes);
    sender.join();
    EXPECT_EQ(sent, bytes.size());
}

// The count is filled in on failure too: 3 of the 8 bytes came before the end of the stream.
TEST_F(HandshakeReading, RecvAllFailsWhenThePeerCloses) {
    Feed({1, 2, 3});
    DeviceConnection connection(link_.socket);
    std::vector<uint8_t> data(8);
    size_t received = 0;
    EXPECT_FALSE(connection.RecvAll(data, &received));
    EXPECT_EQ(received, 3u);
}

TEST(DeviceConnectionCrypt, ContextIsTakenBackExactlyOnce) {
    DeviceConnection connection(-1);
    EXPECT_EQ(connection.process_id, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(connection.time_mask, 1u);
    connection.AttachCryptContext(std::make_unique<cryptlib::CryptDataContext>());
    ASSERT_NE(connection.CryptContext(), nullptr);
    std::unique_ptr<cryptlib::CryptDataContext> first, second;
    // Both threads try to take the context at once. The results are compared only after the join,
    // when both are settled.
    std::thread other([&] { first = connection.TakeCryptContext(); });
    second = connection.TakeCryptContext();
    other.join();
    EXPECT_NE(first == nullptr, second == nullptr) << "one party gets it, the other nothing";
    EXPECT_EQ(connection.CryptContext(), nullptr);
    // One still attached when the connection goes is freed with it (the leak check sees to it).
    connection.AttachCryptContext(std::make_unique<cryptlib::CryptDataContext>());
}

}  // namespace
