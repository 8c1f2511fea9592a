// The control slot of a running link: pings both ways, the relay of queue
// messages to the device, the attach request and the stop request, over a
// socket pair, a private SysV queue and a clock the test turns.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/msg.h>

#include "kdrv/station_queue.h"
#include "link/session/control_messages.h"
#include "link/testing/frame_builder.h"
#include "link/testing/link_test_support.h"
#include "linkwire/control_messages.h"

namespace {

// Drives the channel by hand: Receive plays the device's messages, Queue the other processes'
// messages, ControlTick one turn of the link, and DeviceGets reads what came out at the far end of
// the socket pair.
class ControlSlot : public LinkSocketTest {
protected:
    // The base class goes first, since the channel is built on the link it provides.
    void SetUp() override {
        LinkSocketTest::SetUp();
        // IPC_PRIVATE makes a new queue each time, so tests that run side by side do not take each
        // other's messages.
        queue_ = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        ASSERT_GE(queue_, 0);
        state_.tick_flags.store(kTickControl);
        channel_ = std::make_unique<ControlChannel>(
            link_, nullptr, queue_,
            [this](const std::string& peer, const std::string& bus_id) {
                attached_.push_back({peer, bus_id});
            },
            "127.0.0.1", [this] { return now_; });
    }
    void TearDown() override {
        // A SysV queue outlives its process, so without this each test would leave one behind in
        // the system.
        msgctl(queue_, IPC_RMID, nullptr);
        LinkSocketTest::TearDown();
    }

    void Receive(std::vector<uint8_t> body) { HandleControlMessage(*channel_, body); }

    // The next control body the device gets, or nothing within a short wait.
    std::optional<std::vector<uint8_t>> DeviceGets() {
        pollfd waiting{device_, POLLIN, 0};
        // An expected silence costs the full 200 ms, while an expected message returns as soon as
        // it arrives.
        if (poll(&waiting, 1, 200) <= 0) return std::nullopt;
        auto header = DeviceRead(kSlotHeaderSize);
        // The header is read first because only it tells how many bytes of body follow.
        SlotHeader decoded = DecodeSlotHeader(std::span(header).first<kSlotHeaderSize>());
        EXPECT_EQ(decoded.slot, kControlSlot);
        EXPECT_EQ(decoded.flags, 2);
        return DeviceRead(decoded.length);
    }

    static uint32_t CommandOf(const std::vector<uint8_t>& body) {
        uint32_t command = 0;
        linkwire::GetU32(body, 0, command);
        return command;
    }

    void Queue(long type, const std::vector<uint8_t>& data) {
        StationQueueMessage message{};
        message.type = type;
        std::copy(data.begin(), data.end(), message.data);
        // The size for msgsnd leaves out the type field, so the receiver sees exactly the length
        // of the data.
        ASSERT_EQ(msgsnd(queue_, &message, data.size(), IPC_NOWAIT), 0);
    }

    int queue_ = -1;
    time_t now_ = 1000;
    std::unique_ptr<ControlChannel> channel_;
    std::vector<std::pair<std::string, std::string>> attached_;
};

TEST_F(ControlSlot, APingOf5000BytesIsAnsweredWith4096) {
    // The command word and 4996 bytes make 5000; the pong is cut to 4096, its own command word
    // included.
    Receive(ControlBody(linkwire::kCmdPing, 4996));
    ControlTick(*channel_);
    auto pong = DeviceGets();
    ASSERT_TRUE(pong);
    ASSERT_EQ(pong->size(), kMaxPingCopy);
    EXPECT_EQ(CommandOf(*pong), linkwire::kCmdPong);
    EXPECT_EQ((*pong)[4095], 0xC3) << "the body echoed";
    EXPECT_EQ(state_.tick_flags.load() & kTickControl, 0) << "the tick's flag is taken";
}

TEST_F(ControlSlot, TwoPingsInOneTickGetOnePong) {
    Receive(ControlBody(linkwire::kCmdPing, 4));
    Receive(ControlBody(linkwire::kCmdPing, 8));
    ControlTick(*channel_);
    auto pong = DeviceGets();
    ASSERT_TRUE(pong);
    // The length tells the two apart: the first ping has 4 + 4 = 8 bytes, the second 4 + 8 = 12.
    // The further tick shows that the second was not kept for later.
    EXPECT_EQ(pong->size(), 8u) << "the first one is answered";
    ControlTick(*channel_);
    EXPECT_FALSE(DeviceGets());
}

TEST_F(ControlSlot, PongsUnknownCommandsAndShortBodiesGetNothing) {
    Receive(ControlBody(linkwire::kCmdPong, 5));
    Receive(ControlBody(0x333, 5));
    Receive({0x07, 0x01});                                  // shorter than a command word
    Receive(ControlBody(linkwire::kCmdPropertyReply, 16));  // no crypto: dropped
    ControlTick(*channel_);
    EXPECT_FALSE(DeviceGets());
    StationQueueMessage message{};
    // Type 0 takes a message of any type, so this also shows that nothing was passed on to the
    // daemon.
    EXPECT_LT(msgrcv(queue_, &message, STATION_QUEUE_DATA_SIZE, 0, IPC_NOWAIT), 0);
}

TEST_F(ControlSlot, ServerPingsAfterFiveClockSeconds) {
    ControlTick(*channel_);  // the first tick starts the clock
    // The clock starts at 1000, so this tick at 1005 is still silent and the one at 1006 pings.
    now_ += 5;
    ControlTick(*channel_);
    EXPECT_FALSE(DeviceGets()) << "five seconds are not more than five";
    now_ += 1;
    ControlTick(*channel_);
    auto ping = DeviceGets();
    ASSERT_TRUE(ping);
    EXPECT_EQ(*ping, (std::vector<uint8_t>{0x07, 0x01, 0, 0, 'P', 'i', 'n', 'g', 0}));
    // The ping at 1006 restarted the interval, and 1011 is again exactly five seconds later.
    now_ += 5;
    ControlTick(*channel_);
    EXPECT_FALSE(DeviceGets());
}

TEST_F(ControlSlot, StopRequestEndsTheLinkBeforeAWaitingPong) {
    // The ping leaves a pong waiting, so the tick has to look at the stop request before it sends.
    Receive(ControlBody(linkwire::kCmdPing, 4));
    state_.stop_request.store(1);
    ControlTick(*channel_);
    EXPECT_EQ(state_.running.load(), 0);
    state_.stop_request.store(0);
    EXPECT_FALSE(DeviceGets());
}

TEST_F(ControlSlot, QueueMessagesGoToTheDeviceOnePerTick) {
    Queue(STATION_QUEUE_TO_DEVICE, ControlBody(0x200, 20));
    // Lies between the two device messages, so the relay has to pick by type and not simply take
    // the oldest.
    Queue(STATION_QUEUE_TO_DAEMON, ControlBody(0x201, 4));  // the daemon's own: left alone
    Queue(STATION_QUEUE_TO_DEVICE, ControlBody(0x202, 0));
    ControlTick(*channel_);
    auto first = DeviceGets();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, ControlBody(0x200, 20)) << "plain, same length";
    // The second device message is still queued at this point and goes out with the next tick.
    EXPECT_FALSE(DeviceGets());
    ControlTick(*channel_);
    EXPECT_EQ(DeviceGets(), ControlBody(0x202, 0));
    // A property request cannot be protected before the handshake's keys: dropped.
    Queue(STATION_QUEUE_TO_DEVICE, ControlBody(linkwire::kCmdPropertyRequest, 24));
    ControlTick(*channel_);
    EXPECT_FALSE(DeviceGets());
    StationQueueMessage message{};
    // The daemon's message is still there after three ticks, with its 4 + 4 = 8 bytes.
    EXPECT_EQ(msgrcv(queue_, &message, STATION_QUEUE_DATA_SIZE, STATION_QUEUE_TO_DAEMON, IPC_NOWAIT), 8);
}

TEST_F(ControlSlot, TheSessionUsersNameIsTakenOncePerReport) {
    // Only the message size, 4, tells the receiver where the name ends.
    const std::vector<uint8_t> name = {'a', 'n', 'n', 'a'};  // sent without its zero
    Queue(STATION_QUEUE_USER_STARTED, name);
    ControlTick(*channel_);  // nobody listens yet: the report stays queued
    std::vector<std::string> users;
    channel_->user_started = [&](const std::string& user) { users.push_back(user); };
    Queue(STATION_QUEUE_TO_DEVICE, ControlBody(0x200, 4));
    ControlTick(*channel_);
    // The second tick would call the callback again if the report had not been taken off the
    // queue.
    ControlTick(*channel_);
    EXPECT_EQ(users, std::vector<std::string>{"anna"});
    EXPECT_EQ(DeviceGets(), ControlBody(0x200, 4)) << "the device's messages still go out";
}

TEST_F(ControlSlot, AttachRequestPassesTheTextUpToItsZero) {
    std::vector<uint8_t> body = ControlBody(linkwire::kCmdUsbAttach);
    // The shell characters have to reach the callback unchanged, as plain text. The x behind the
    // zero must not.
    for (char c : std::string("1-1.2; rm -rf \"/\"")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    body.push_back('x');
    Receive(body);
    // A request without text still calls the callback, with an empty bus id.
    Receive(ControlBody(linkwire::kCmdUsbAttach));  // no text at all
    ASSERT_EQ(attached_.size(), 2u);
    EXPECT_EQ(attached_[0], (std::pair<std::string, std::string>{"127.0.0.1", "1-1.2; rm -rf \"/\""}));
    EXPECT_EQ(attached_[1].second, "");
}

TEST(CriticalText, IsTheTextWithItsZeroBehindTheCommand) {
    auto message = linkwire::CriticalTextMessage("TS ERROR: NEGOTIATION ERROR (4)");
    // Twelve bytes of header, four of command, then 31 characters and their zero. The header's
    // length counts only what follows it: 4 + 32 = 36.
    ASSERT_EQ(message.size(), 12u + 4 + 32);
    SlotHeader header = DecodeSlotHeader(std::span(message).first<kSlotHeaderSize>());
    EXPECT_EQ(header.length, 36u);
    EXPECT_EQ(header.slot, kControlSlot);
    // Byte 12 is the first behind the header, the low byte of the command.
    EXPECT_EQ(message[12], 0x0A);
    EXPECT_EQ(message.back(), 0);
}

}  // namespace
