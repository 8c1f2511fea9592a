/*
 * Exercises sending, receiving and the receive thread's body on a socket whose far end the test
 * plays as the device. The fixture announces five data slots, of which only input is protected,
 * and a fake protection makes the protected bytes predictable. Receive tests feed a finished
 * stream, so a link that survives its contents still ends with kConnectionLost. Send tests read
 * the device's end, on a second thread where the send could block. The signal tests depend on
 * handlers that let blocked calls fail with EINTR.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "link/framing/fake_packet_protection.h"
#include "link/testing/frame_builder.h"
#include "link/testing/link_test_support.h"

namespace {

using namespace std::chrono_literals;

// Slot ids are not role indexes: audio is role 1 but holds slot 0 here. A slot table lookup has to
// go by id.
constexpr uint16_t kAudioSlot = 0, kVideoSlot = 1, kInputSlot = 2, kUsbSlot = 3, kStreamSlot = 4;
// No role holds this id, so a body on it is unknown, while an empty message on it is still a
// keep-alive.
constexpr uint16_t kUnannouncedSlot = 5;

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// A protected body in the fake's form.
std::vector<uint8_t> Protected(const std::vector<uint8_t>& payload, int cipher_index) {
    // The fake adds kOverhead bytes, so the output is sized for them beforehand. Using a separate
    // instance keeps the result independent of protection_.enabled.
    std::vector<uint8_t> out(payload.size() + FakePacketProtection::kOverhead);
    FakePacketProtection protection;
    EXPECT_TRUE(protection.Protect(out, payload, FakePacketProtection::kOverhead, cipher_index));
    return out;
}

class SlotFraming : public LinkSocketTest {
protected:
    void SetUp() override {
        LinkSocketTest::SetUp();
        link_.slots[ChannelRole::kAudio] = {kAudioSlot, 0x1};
        link_.slots[ChannelRole::kVideo] = {kVideoSlot, 0x1};
        // 0x1 marks the slot present, 0x100 protected, and 0x400 is 2 in the cipher index bits.
        // Bodies made with another index must fail the check. The Kite role is not set and so
        // stays inactive with id 0xFFFF.
        link_.slots[ChannelRole::kInput] = {kInputSlot, 0x1 | 0x100 | 0x400};  // protected, cipher index 2
        link_.slots[ChannelRole::kUsb] = {kUsbSlot, 0x1};
        link_.slots[ChannelRole::kStream] = {kStreamSlot, 0x1};
        link_.protection = &protection_;
    }

    // Runs the loop on the test's own thread; it returns when the stream is used up or a message
    // ends the link.
    ReceiveEnd ReceiveAll(std::vector<uint8_t> bytes) {
        Feed(std::move(bytes));
        return ReceiveSlotMessages(link_, dispatcher_);
    }

    FakePacketProtection protection_;
    RecordingDispatcher dispatcher_;
};

// ---- receiving ----

struct ReceiveCase {
    const char* what;
    std::vector<uint8_t> stream;
    // kConnectionLost is also the end of a good stream, reached when the loop looks for one more
    // header.
    ReceiveEnd end;
    std::vector<size_t> dispatched_sizes;  // bodies that reached the dispatcher, in order
    const char* logged;                    // a text the log must hold, or nullptr
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.what; }

class ReceiveCases : public SlotFraming, public ::testing::WithParamInterface<ReceiveCase> {};

// Comparing the whole list of sizes catches bodies that were wrongly dropped or passed on, and a
// changed order.
TEST_P(ReceiveCases, EndOrKeepTheLinkAsTheFramingSays) {
    const ReceiveCase& c = GetParam();
    EXPECT_EQ(ReceiveAll(c.stream), c.end) << c.what;
    std::vector<size_t> sizes;
    for (const Received& r : dispatcher_.Messages()) sizes.push_back(r.body.size());
    EXPECT_EQ(sizes, c.dispatched_sizes) << c.what;
    if (c.logged) {
        EXPECT_TRUE(log_.Contains(c.logged)) << c.what;
    }
}

// Placed after the message under test, it shows whether the link went on: its size 12 (4 bytes of
// command word and 8 more) appears among the dispatched sizes only if the loop got that far.
const std::vector<uint8_t> kPing = Frame(kControlSlot, ControlBody(0x107, 8));  // 12-byte body
// 131073 is one more than kMaxReceiveBody, 0x20000 or 131072.
const char* const kOverflowLine =
    "ERROR: read_keld_stream: buffer overflow: plen=131073. There was probably a problem decoding the data "
    "stream. Exiting.";

// The sizes lie on both sides of each limit: 1500 is the last body for the stack buffer, 131072
// the last accepted at all. An oversized body is refused from its header, before the slot's
// dispatch. Length 0 is skipped whatever the slot, so 0xFFFF passes as a keep-alive but ends the
// link with 4 body bytes. A bad body costs only itself, because its bytes have been read and the
// next header follows; an unknown slot or a short read ends the loop.
INSTANTIATE_TEST_SUITE_P(
    Edges, ReceiveCases,
    ::testing::Values(
        ReceiveCase{
            "keep-alives on any slot are skipped",
            Concat({HeaderOnly(kUnannouncedSlot, 0), HeaderOnly(0xFFFF, 0), HeaderOnly(kControlSlot, 0), kPing}),
            ReceiveEnd::kConnectionLost,
            {12},
            "In threadKeldRecv: cannot receive data"},
        ReceiveCase{"1500 and 1501 bytes are received",
                    Concat({Frame(kControlSlot, ControlBody(1, 1496)), Frame(kControlSlot, ControlBody(2, 1497))}),
                    ReceiveEnd::kConnectionLost,
                    {1500, 1501},
                    nullptr},
        ReceiveCase{"131072 bytes are accepted",
                    Concat({Frame(kUsbSlot, Filled(131072, 7)), kPing}),
                    ReceiveEnd::kConnectionLost,
                    {131072, 12},
                    nullptr},
        ReceiveCase{"131073 bytes end the link",
                    Concat({HeaderOnly(kUsbSlot, 131073), Filled(64, 0), kPing}),
                    ReceiveEnd::kOversized,
                    {},
                    kOverflowLine},
        ReceiveCase{"an unannounced slot ends the link",
                    Concat({Frame(kUnannouncedSlot, Filled(4, 1)), kPing}),
                    ReceiveEnd::kUnknownSlot,
                    {},
                    "did not announce"},
        ReceiveCase{"slot 0xFFFF matches no inactive role",
                    Concat({Frame(0xFFFF, Filled(4, 1)), kPing}),
                    ReceiveEnd::kUnknownSlot,
                    {},
                    nullptr},
        ReceiveCase{"a control body without a command word is dropped",
                    Concat({Frame(kControlSlot, Filled(3, 1)), kPing}),
                    ReceiveEnd::kConnectionLost,
                    {12},
                    "without a command word"},
        ReceiveCase{"video and stream bodies are dropped",
                    Concat({Frame(kVideoSlot, Filled(9, 1)), Frame(kStreamSlot, Filled(9, 1)), kPing}),
                    ReceiveEnd::kConnectionLost,
                    {12},
                    nullptr},
        ReceiveCase{"a protected body is unprotected",
                    Concat({Frame(kInputSlot, Protected(Filled(40, 3), 2))}),
                    ReceiveEnd::kConnectionLost,
                    {40},
                    nullptr},
        ReceiveCase{"a body failing its check is dropped, the link goes on",
                    Concat({Frame(kInputSlot, Protected(Filled(40, 3), 1)), Frame(kInputSlot, Filled(40, 3)), kPing}),
                    ReceiveEnd::kConnectionLost,
                    {12},
                    "failed its check"},
        ReceiveCase{"a body cut short",
                    Concat({HeaderOnly(kControlSlot, 100), Filled(50, 0)}),
                    ReceiveEnd::kBodyLost,
                    {},
                    "In read_keld_stream: cannot receive data"},
        ReceiveCase{"a header cut short", Filled(7, 0), ReceiveEnd::kConnectionLost, {}, "Failed to read 12 bytes"}),
    HV_CASE_NAMES);

// The loop itself clears the flag on a failed read, so the rest of the link stops even without
// threadKeldRecv around it.
TEST_F(SlotFraming, ReadFailureClearsTheRunningFlag) {
    EXPECT_EQ(ReceiveAll({}), ReceiveEnd::kConnectionLost);
    EXPECT_EQ(state_.running.load(), 0);
}

// The input body is protected with the slot's own index 2, so its absence comes from the
// suspension and not from a failed check.
TEST_F(SlotFraming, SuspendedSendingDropsAudioAndInputOnly) {
    state_.sending_suspended.store(kSendingSuspendedByRun);
    ReceiveAll(Concat({Frame(kAudioSlot, Filled(5, 1)), Frame(kInputSlot, Protected(Filled(6, 1), 2)),
                       Frame(kUsbSlot, Filled(7, 1)), kPing}));
    std::vector<ChannelRole> roles;
    for (const Received& r : dispatcher_.Messages()) roles.push_back(r.role);
    EXPECT_EQ(roles, (std::vector<ChannelRole>{ChannelRole::kUsb, ChannelRole::kControl}));
}

// The input body arrives as its 6 plain bytes, without the fake's overhead; the control body keeps
// its command word.
TEST_F(SlotFraming, BodiesReachTheirRoles) {
    ReceiveAll(Concat({Frame(kAudioSlot, Filled(5, 1)), Frame(kInputSlot, Protected(Filled(6, 9), 2)),
                       Frame(kUsbSlot, Filled(7, 1)), kPing}));
    auto messages = dispatcher_.Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].role, ChannelRole::kAudio);
    EXPECT_EQ(messages[1].role, ChannelRole::kInput);
    EXPECT_EQ(messages[1].body, Filled(6, 9));
    EXPECT_EQ(messages[2].role, ChannelRole::kUsb);
    EXPECT_EQ(messages[3].role, ChannelRole::kControl);
    EXPECT_EQ(messages[3].body, ControlBody(0x107, 8));
}

// The ping is dispatched first, then the end of the stream ends the loop and the thread clears
// both values. They are read after the join, when its cleanup is done.
TEST_F(SlotFraming, ReceiveThreadMarksItsEnd) {
    Feed(kPing);
    state_.receive_pid.store(0);
    std::thread receiver([this] { threadKeldRecv(link_, dispatcher_); });
    receiver.join();
    EXPECT_EQ(state_.running.load(), 0);
    EXPECT_EQ(state_.receive_pid.load(), 0);
    EXPECT_EQ(dispatcher_.Messages().size(), 1u);
}

// ---- sending ----

TEST_F(SlotFraming, PlainMessageGoesOutUnchanged) {
    // The USB slot is unprotected, so the total is the 12-byte header and the 100 body bytes.
    std::vector<uint8_t> message = Frame(kUsbSlot, Filled(100, 4), kServerHeaderFlags);
    EXPECT_EQ(SendSlotMessage(link_, message), 112);
    EXPECT_EQ(DeviceRead(112), message);
}

// Each call breaks one condition. The running flag is cleared last, because from then on it alone
// would refuse every send; the final message is otherwise valid.
TEST_F(SlotFraming, RefusedSends) {
    std::vector<uint8_t> message = Frame(kUsbSlot, Filled(10, 4));
    EXPECT_EQ(SendSlotMessage(link_, Frame(kUnannouncedSlot, Filled(10, 4))), -1);
    EXPECT_EQ(SendSlotMessage(link_, Frame(0xFFFF, Filled(10, 4))), -1);
    EXPECT_EQ(SendSlotMessage(link_, std::span(message).first(11)), -1) << "shorter than a header";
    // 15 bytes hold the header and 3 body bytes, while the header's length says 10.
    EXPECT_EQ(SendSlotMessage(link_, std::span(message).first(15)), -1) << "header claims more than given";
    // A slot that asks for protection must give an error when it is not ready, not send the body
    // in the clear.
    protection_.enabled = false;
    EXPECT_EQ(SendSlotMessage(link_, Frame(kInputSlot, Filled(10, 4))), -1) << "protection not ready";
    protection_.enabled = true;
    state_.running.store(0);
    EXPECT_EQ(SendSlotMessage(link_, message), -1);
}

class ProtectedSend : public SlotFraming, public ::testing::WithParamInterface<size_t> {};

// The body sizes 3976 and 3977 become 3980 and 3981 bytes with the fake's overhead, which is where
// the send changes from stack to heap.
TEST_P(ProtectedSend, DeviceGetsTheProtectedBody) {
    size_t body = GetParam();
    std::vector<uint8_t> payload(body);
    for (size_t i = 0; i < body; ++i) payload[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> message = Frame(kInputSlot, payload, kServerHeaderFlags);
    ssize_t total = static_cast<ssize_t>(kSlotHeaderSize + body + FakePacketProtection::kOverhead);
    std::thread sender([&] { EXPECT_EQ(SendSlotMessage(link_, message), total); });
    std::vector<uint8_t> got = DeviceRead(static_cast<size_t>(total));
    sender.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    SlotHeader header = DecodeSlotHeader(std::span(got).first<kSlotHeaderSize>());
    // The caller's header carried the plain length; the device must see the protected one, or it
    // would take the body's tail for the next header. Slot and flags go out as the caller set
    // them.
    EXPECT_EQ(header.length, body + FakePacketProtection::kOverhead);
    EXPECT_EQ(header.slot, kInputSlot);
    EXPECT_EQ(header.flags, kServerHeaderFlags);
    std::vector<uint8_t> protected_body(got.begin() + kSlotHeaderSize, got.end());
    // The match with index 2 shows that the send took the cipher index from the slot's flags.
    EXPECT_EQ(protected_body, Protected(payload, 2));
}

// 3980 protected bytes still fit the stack buffer, 3981 need the heap.
INSTANTIATE_TEST_SUITE_P(AroundTheStackBuffer, ProtectedSend, ::testing::Values(0u, 1u, 3976u, 3977u, 20000u));

// Empty on purpose: the default action of these signals would end the process, and an ignored
// signal would not interrupt a blocked call.
void on_interrupt(int) {}

// The handler applies to the whole process, so it has to be installed before the first signal can
// arrive.
void install_interrupt(int signal) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: blocked calls fail with EINTR
    sigaction(signal, &action, nullptr);
}

// Two threads send on one link while a timer interrupts their calls. A message has to stay whole
// although it leaves in several partial writes, so one sender must keep the socket until its last
// byte.
TEST_F(SlotFraming, ConcurrentSendersUnderSignalsNeverInterleave) {
    // With a send buffer far smaller than the 30012-byte message, sends block midway, where a
    // mix-up could happen.
    int small = 4096;
    setsockopt(link_.socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    install_interrupt(SIGALRM);
    // The first tick and the repeat are both 1000 microseconds. SIGALRM goes to the process, so
    // the thread that reads as the device can be interrupted as well.
    itimerval storm{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &storm, nullptr);

    constexpr int kMessages = 40;
    constexpr size_t kBody = 30000;
    auto sender = [&](uint8_t fill) {
        std::vector<uint8_t> message = Frame(kUsbSlot, Filled(kBody, fill), kServerHeaderFlags);
        for (int i = 0; i < kMessages; ++i) EXPECT_EQ(SendSlotMessage(link_, message), ssize_t(message.size()));
    };
    std::thread a(sender, 0xAA), b(sender, 0xBB);
    int seen_a = 0, seen_b = 0;
    for (int i = 0; i < 2 * kMessages; ++i) {
        std::vector<uint8_t> header = DeviceRead(kSlotHeaderSize);
        ASSERT_EQ(header.size(), kSlotHeaderSize);
        // Had bytes of the other message slipped in, the next header would be read from the wrong
        // place and its length would not be kBody.
        ASSERT_EQ(DecodeSlotHeader(std::span(header).first<kSlotHeaderSize>()).length, kBody);
        std::vector<uint8_t> body = DeviceRead(kBody);
        ASSERT_TRUE(body == Filled(kBody, 0xAA) || body == Filled(kBody, 0xBB)) << "message " << i << " mixed";
        (body[0] == 0xAA ? seen_a : seen_b)++;
    }
    a.join();
    b.join();
    // A zero timer disarms it, after the joins so that the signals cover every send.
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_EQ(seen_a, kMessages);
    EXPECT_EQ(seen_b, kMessages);
}

// An interrupted send has two outcomes: without a stop request it resumes, with one it gives up.
// The device never reads here, so only the signal can free the blocked thread.
TEST_F(SlotFraming, DeviceThatStopsReadingCannotHoldAStoppingLink) {
    int small = 4096;
    setsockopt(link_.socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    install_interrupt(SIGUSR1);
    std::vector<uint8_t> message = Frame(kUsbSlot, Filled(1 << 20, 1), kServerHeaderFlags);
    // Polled by the test while the sender runs, hence atomic; result is a plain variable and is
    // read only after the join.
    std::atomic<bool> done{false};
    ssize_t result = 0;
    std::thread sender([&] {
        result = SendSlotMessage(link_, message);
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(done) << "the device reads nothing, so the send must block";
    pthread_kill(sender.native_handle(), SIGUSR1);  // a timer tick without a stop: the send goes on
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done);

    // The request is stored before the signal, since the sender looks at it when its call fails
    // with EINTR. In the other order it could block again with no further signal to wake it.
    state_.stop_request.store(1);
    pthread_kill(sender.native_handle(), SIGUSR1);
    // Waits at most about 30 seconds (3000 times 10 ms), so a send that stays blocked fails the
    // test.
    for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(done) << "a tick with a stop request must end the blocked send";
    sender.join();
    // An abandoned send gives -1, not the count of bytes already taken. The logged size is the
    // whole message: 1048576 body bytes and 12 of header.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(log_.Contains("Error sending 1048588 bytes: Interrupted system call"));
}

}  // namespace

namespace {

// The two kinds of bad body alternate and draw on the same throttle in the link, so together they
// may log once per second and not once each.
TEST_F(SlotFraming, AFloodOfBadBodiesLogsOneLinePerInterval) {
    const std::vector<uint8_t> bad_pair = Concat({Frame(kInputSlot, Protected(Filled(40, 3), 1)),  // fails its check
                                                  Frame(kControlSlot, Filled(2, 1))});             // no command word
    std::vector<uint8_t> flood;
    for (int i = 0; i < 500; ++i) flood.insert(flood.end(), bad_pair.begin(), bad_pair.end());
    flood.insert(flood.end(), kPing.begin(), kPing.end());
    ReceiveAll(flood);
    // The one message is the closing ping, which also shows that the loop got through all 1000 bad
    // bodies.
    ASSERT_EQ(dispatcher_.Messages().size(), 1u) << "every bad body is still dropped";
    size_t fault_lines = 0;
    for (const std::string& line : log_.Lines()) {
        fault_lines += line.find("Dropped a") != std::string::npos;
    }
    // A thousand bad bodies within a few seconds at most: a line per second.
    EXPECT_GE(fault_lines, 1u);
    // More than one line is allowed because a slow run can span several one-second intervals.
    EXPECT_LE(fault_lines, 5u);
}

// Empty messages are normal traffic, even on a slot that was not announced. The exact count makes
// a line logged for one of them fail the test.
TEST_F(SlotFraming, KeepAliveLeavesNoLogLine) {
    ReceiveAll(Concat({HeaderOnly(kUnannouncedSlot, 0), HeaderOnly(kControlSlot, 0), kPing}));
    // Only the two lines of the final read failure.
    EXPECT_EQ(log_.Lines().size(), 2u);
}

}  // namespace
