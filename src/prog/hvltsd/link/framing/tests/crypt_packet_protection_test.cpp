// Framing over the real packet protection: what the link sends on a
// protected slot comes back out of its own receive path (indexes 1 to 3 chain
// the same way in both directions).
#include <gtest/gtest.h>

#include <numeric>

#include "link/framing/crypt_packet_protection.h"
#include "link/testing/frame_builder.h"
#include "link/testing/link_test_support.h"

namespace {

// Runs each test once per cipher index, with the index set in the flags of the USB slot entry. The
// same link_ and protection_ serve both directions, so a body protected by a send can be checked
// by this link's own receive loop.
class CryptFraming : public LinkSocketTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LinkSocketTest::SetUp();
        std::iota(std::begin(context_.session_keys[0]), std::end(context_.session_keys[0]), uint8_t(3));
        std::iota(std::begin(context_.server_authenticator_digest), std::end(context_.server_authenticator_digest),
                  uint8_t(0x50));
        std::iota(std::begin(context_.client_check_digest), std::end(context_.client_check_digest), uint8_t(0x90));
        // The link keeps a bare pointer, so protection_ has to outlive every send and receive of
        // the test.
        link_.protection = &protection_;
        link_.slots[ChannelRole::kUsb] = {
            kUsbSlot, static_cast<uint16_t>(kSlotPresent | kSlotProtected | GetParam() << kSlotCipherShift)};
    }

    // Kept out of SetUp so that a test can also use the context before protection is switched on.
    void EnableProtection() {
        context_.block_size = 8;
        context_.packet_protection_enabled = 1;
    }

    // Sends `payload` on the USB slot and reads the frame at the device's end.
    std::vector<uint8_t> SendAndCapture(const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> message = Frame(kUsbSlot, payload, kServerHeaderFlags);
        ssize_t sent = 0;
        // The send runs on its own thread because a large frame can fill the socket's buffer and
        // block until the device's end is read.
        std::thread sender([&] { sent = SendSlotMessage(link_, message); });
        std::vector<uint8_t> header = DeviceRead(kSlotHeaderSize);
        // The body length comes from the sent header, since protection makes the body longer than
        // the payload.
        uint32_t length = DecodeSlotHeader(std::span(header).first<kSlotHeaderSize>()).length;
        std::vector<uint8_t> frame = Concat({header, DeviceRead(length)});
        sender.join();
        EXPECT_EQ(sent, static_cast<ssize_t>(frame.size()));
        return frame;
    }

    static constexpr uint16_t kUsbSlot = 4;
    // Declared before protection_, which is constructed from it; members are initialised in this
    // order.
    cryptlib::CryptDataContext context_;
    CryptPacketProtection protection_{context_};
    RecordingDispatcher dispatcher_;
};

TEST_P(CryptFraming, ProtectedBodiesComeBackThroughTheReceivePath) {
    EnableProtection();
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> stream;
    // Around the stack buffer of protected sends and of receives.
    for (size_t size : {0u, 1u, 17u, 1490u, 1500u, 3960u, 3980u, 3990u, 20000u}) {
        std::vector<uint8_t> payload(size);
        // The factor 31 is odd, so the pattern repeats only after 256 bytes and a shifted block
        // would show.
        for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 31 + size);
        std::vector<uint8_t> frame = SendAndCapture(payload);
        EXPECT_GT(frame.size(), kSlotHeaderSize + size) << "protection adds its check and filler";
        EXPECT_NE(std::vector<uint8_t>(frame.begin() + kSlotHeaderSize, frame.end()), payload);
        stream = Concat({stream, frame});
        payloads.push_back(payload);
    }
    // Receiving comes after all the sends, because the end of the fed stream clears the running
    // flag and a send is then refused.
    Feed(stream);
    ReceiveSlotMessages(link_, dispatcher_);
    auto messages = dispatcher_.Messages();
    ASSERT_EQ(messages.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(messages[i].body, payloads[i]) << i;
}

// A protected slot never falls back to plain bytes: the send is refused, and an arriving body is
// dropped with a log line.
TEST_P(CryptFraming, NothingPassesBeforeProtectionIsEnabled) {
    EXPECT_EQ(SendSlotMessage(link_, Frame(kUsbSlot, {1, 2, 3}, kServerHeaderFlags)), -1);
    std::vector<uint8_t> body(24, 0x21);
    Feed(Frame(kUsbSlot, body));
    ReceiveSlotMessages(link_, dispatcher_);
    EXPECT_TRUE(dispatcher_.Messages().empty());
    EXPECT_TRUE(log_.Contains("failed its check"));
}

INSTANTIATE_TEST_SUITE_P(CipherIndexes, CryptFraming, ::testing::Values(1, 2, 3));

}  // namespace
