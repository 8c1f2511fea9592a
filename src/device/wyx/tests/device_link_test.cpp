// The device's link against a scripted server on loopback: the control
// slot's cases and the session codes they end with, the dispatch of data
// messages, and the sends the plug-ins make through the context.
#include "device_link.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "build_tree.h"
#include "cellstream/byte_cursor.h"
#include "cellstream/cell_stream_writer.h"
#include "fake_server.h"
#include "linkwire/control_messages.h"
#include "linkwire/link_secrets.h"
#include "linkwire/server_messages.h"
#include "plugin_loader.h"
#include "server_side.h"
#include "temp_dir.h"

namespace {

using namespace wyx_test;
using linkwire::kControlSlot;
using wyx_test::ServerSide;

constexpr linkwire::MacAddress kMac = {0x00, 0x1B, 0x44, 0x11, 0x3A, 0xB7};

// Plug-in entry points the tests install into slots directly.
struct Recorder {
    // Guards events and dispatched, which are filled from the run thread and the receive loop
    // while the test thread may be reading them.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> dispatched;
    // When false, test_dispatch returns success without reading the body, which leaves the receive
    // loop to get rid of it.
    bool read_in_dispatch = true;

    void Add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};
// The run, stop and dispatch entry points get no pointer to the test, so they find the recorder
// and the context through these globals. SetUp sets the recorder, and test_init stores the
// context.
Recorder* g_recorder = nullptr;
ClientContext* g_context = nullptr;
// The first number of each entry is its slot. test_slot hands out the address of an entry, so the
// table has to outlive the links that use it.
const PluginCap kCaps[kSlotCount] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}};

// Has to run before test_run and test_dispatch, which both send or read through the context saved
// here.
int test_init(ClientContext* context, int slot) {
    g_context = context;
    g_recorder->Add("init " + std::to_string(slot));
    return 0;
}
// Sends one input message on the protected slot 2, as an input plug-in does.
void* test_run(void*) {
    g_recorder->Add("run");
    uint8_t body[12] = {10, 0, 3, 0, 1, 0, 0, 0, 100, 0, 50, 0};
    linkwire::SlotHeader header{sizeof body, 0, 2, 0};
    // The body is handed over in plain form. Protection is left to slot_tx, and
    // AcceptedHandshakeStartsTheRunThreadsOnce unprotects this message and compares it with the
    // same twelve bytes.
    g_context->slot_tx(g_context, &header, body);
    return nullptr;
}
int test_stop() {
    g_recorder->Add("stop");
    return 0;
}
// Asks for the whole remaining body in one slot_rx call and reports -1 if fewer bytes come. With
// reading switched off it records an empty body, so the number of dispatches can still be counted.
int test_dispatch(SlotRxHeader* header) {
    std::vector<uint8_t> body;
    if (g_recorder->read_in_dispatch) {
        body.resize(header->remaining);
        int offset = 0;
        if (g_context->slot_rx(g_context, header, body.data(), int(body.size()), &offset) != int(body.size())) {
            return -1;
        }
    }
    // Taken only after the read, so the test thread never waits for this mutex while the body is
    // still coming in from the network.
    std::lock_guard lock(g_recorder->mutex);
    g_recorder->dispatched.push_back(std::move(body));
    return 0;
}
// Puts both arguments into the result, so a swapped or lost one shows: 4 and 2 give 42.
int test_sass(ClientContext*, uint32_t a, uint32_t b) { return int(a * 10 + b); }

// The trailing zeros leave the last fields unset. Tests that need them filled call
// set_slot_defaults or set send_protected themselves.
slot_manager test_slot(int slot) {
    return slot_manager{&kCaps[slot], test_init, test_run, test_stop, test_dispatch, test_sass, 0, 0, 0};
}

// A test puts its plug-ins into settings_.slots, calls Start, plays the server through server_ and
// finally asks SessionCode how the receive loop ended. Slots have to be filled before Start,
// because the plug-ins are initialised there.
class DeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_recorder = &recorder_;
        settings_.width = 1024;
        settings_.height = 768;
        settings_.depth = 16;
        settings_.stream_capable = 1;
        // Copies five characters without a terminator; the zero comes from settings_ being
        // value-initialised.
        std::memcpy(settings_.serial, "12345", 5);
    }
    // The order matters. Closing the server lets Run return, waiting for it keeps the link alive
    // while it is in use, and the recorder pointer goes last because stop functions may still
    // write to it. It also works when Start was never called, which the tests that loop over cases
    // depend on.
    void TearDown() override {
        server_.Close();
        if (session_.valid()) session_.wait();
        link_.reset();
        g_recorder = nullptr;
    }

    // Connects, checks CliMsgA and starts the receive loop.
    void Start(std::chrono::milliseconds receive_timeout = 20s) {
        // The callback reads mac_ at the moment it is asked, so a test that empties mac_ gets a
        // device that cannot read its address.
        link_ = std::make_unique<wyx::DeviceLink>(
            log_, settings_, [this] { return mac_; }, receive_timeout);
        ASSERT_TRUE(link_->ConnectToServer("127.0.0.1", server_.Port()));
        ASSERT_TRUE(server_.Accept());
        const auto cli_msg_a = server_.Receive();
        ASSERT_TRUE(cli_msg_a);
        EXPECT_EQ(cli_msg_a->header.length, 28u);
        EXPECT_EQ(cli_msg_a->Command(), linkwire::kCmdCliMsgA);
        // Comes before the receive loop starts, so no message can be dispatched to a plug-in that
        // has no context yet.
        link_->InitPlugins();
        session_ = std::async(std::launch::async, [this] { return link_->Run(); });
    }

    // The 30 seconds are longer than the default receive timeout of 20, so a silent session ends
    // by itself first. 0xDEAD means the loop is still running. Taking the result empties the
    // future, so call this once for each Start.
    uint32_t SessionCode() {
        if (session_.wait_for(30s) != std::future_status::ready) return 0xDEAD;
        return session_.get();
    }

    // The MAC request the handshake uses: the device answers it while in step.
    bool StaysInStep() {
        std::vector<uint8_t> request(linkwire::kPlainPropertyHeaderSize);
        linkwire::PutU32(request, 0, linkwire::kCmdHandshakePropertyRequest);
        linkwire::PutU32(request, 4, linkwire::kPropertyMessageTag);
        linkwire::PutU32(request, 12, linkwire::kPropertyMacAddress);
        linkwire::PutU32(request, 24, 12);
        if (!server_.SendControl(request)) return false;
        // Takes the very next message from the device. The check therefore also fails when an
        // earlier message brought an answer it should not have, not only when the loop has lost
        // its place in the stream.
        const auto reply = server_.Receive();
        return reply && reply->header.slot == kControlSlot && reply->Command() == 0x114;
    }

    wyx::DeviceLog log_{1};
    ClientContext settings_{};
    std::optional<linkwire::MacAddress> mac_ = kMac;
    Recorder recorder_;
    FakeServer server_;
    std::unique_ptr<wyx::DeviceLink> link_;
    // A future from std::async blocks in its destructor until the task is done, one more reason
    // for TearDown to close the server first.
    std::future<uint32_t> session_;
};

// A server key the device can use: it only raises its session key to it.
std::vector<uint8_t> srv_msg_a_body(std::size_t size) {
    // Built as a whole message with room for the slot header, which is then cut off because the
    // tests send the body through SendControl.
    std::vector<uint8_t> message(linkwire::kSlotHeaderSize + linkwire::kSrvMsgABodySize);
    std::vector<uint8_t> modulus(128, 0x5A);
    // Both end bytes are odd and not zero, so the modulus is odd and fills 128 bytes whichever way
    // round it is read.
    modulus.front() = 0xC3;
    modulus.back() = 0x01;
    linkwire::BuildSrvMsgAKey(message, 3, modulus);
    std::vector<uint8_t> body(message.begin() + linkwire::kSlotHeaderSize, message.end());
    // 160 leaves the body as built, 159 drops its last byte and 161 adds a zero, so only the
    // length differs between the accepted and the refused messages.
    body.resize(size);
    return body;
}

TEST_F(DeviceLinkTest, ControlMessagesEndTheSessionWithTheirCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool in_step;   // the device goes on reading
        uint32_t code;  // after the server closes, or at once
    };
    std::vector<uint8_t> critical = control_body(linkwire::kCmdCriticalText, 40);
    std::fill(critical.begin() + 4, critical.end(), 'x');  // no zero: the text ends with the message
    // The first two rows sit on either side of the size limit: 8192 bytes are read and the loop
    // goes on, one byte more ends the session with a code of its own.
    const Case cases[] = {
        {"control body of 8192 bytes", control_body(0x106, 8192), true, wyx::kCodeServerClosed},
        {"control body of 8193 bytes", control_body(0x106, 8193), false, wyx::kCodeControlTooBig},
        {"0x106 is ignored", control_body(0x106, 4), true, wyx::kCodeServerClosed},
        {"ping", control_body(linkwire::kCmdPing, 9), true, wyx::kCodeServerClosed},
        {"body without a command", {1, 2}, true, wyx::kCodeServerClosed},
        {"SrvMsgA of 159 bytes", srv_msg_a_body(159), false, wyx::kCodeServerClosed},
        {"SrvMsgA of 161 bytes", srv_msg_a_body(161), false, wyx::kCodeServerClosed},
        {"SrvMsgB before SrvMsgA", control_body(linkwire::kCmdSrvMsgB, 492), false, wyx::kCodeServerClosed},
        {"critical text without its zero", critical, false, wyx::kCodeServerClosed},
        {"handshake MAC request cut short", control_body(linkwire::kCmdHandshakePropertyRequest, 31), false,
         wyx::kCodeServerClosed},
        {"property request that does not unprotect", control_body(linkwire::kCmdPropertyRequest, 40), false,
         wyx::kCodeServerClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each row a new connection and a new link. In the first round there is no session
        // yet, so this only closes the server that SetUp left ready.
        TearDown();
        SetUp();
        Start();
        ASSERT_TRUE(server_.SendControl(c.body));
        // A device still in step waits for more, so the server has to close first. Otherwise the
        // device must close by itself, and closing here would hide it if it did not.
        if (c.in_step) {
            EXPECT_TRUE(StaysInStep());
            server_.Close();
        } else {
            EXPECT_TRUE(server_.SeesClose());
        }
        EXPECT_EQ(SessionCode(), c.code);
    }
}

TEST_F(DeviceLinkTest, HeaderCutShortIsANetworkError) {
    // Closing between messages is a normal end, so zero bytes give the server-closed code. From
    // one byte up to one short of a full header, the close falls inside a message and counts as a
    // network error.
    for (std::size_t bytes = 0; bytes < linkwire::kSlotHeaderSize; ++bytes) {
        SCOPED_TRACE(bytes);
        TearDown();
        SetUp();
        Start();
        const std::vector<uint8_t> part(bytes, 0);
        ASSERT_TRUE(server_.SendBytes(part));
        server_.Close();
        EXPECT_EQ(SessionCode(), bytes == 0 ? wyx::kCodeServerClosed : wyx::kCodeNetworkError);
    }
}

TEST_F(DeviceLinkTest, SilenceEndsTheSessionAlsoInTheMiddleOfAMessage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t code;
    };
    auto half_message = [](uint16_t slot) {
        std::vector<uint8_t> bytes(linkwire::kSlotHeaderSize + 100, 0);
        // The header promises 200 bytes but only 100 follow, so the device waits for a rest that
        // never comes. On a data slot this ends as a network error, on the control slot with the
        // server-closed code.
        const linkwire::SlotHeader header{200, 2, slot, 0};
        linkwire::PutBytes(bytes, 0, linkwire::RecordBytes(header));
        return bytes;
    };
    const Case cases[] = {
        {"nothing sent", {}, wyx::kCodeNetworkError},
        {"half a header", {1, 2, 3, 4, 5, 6}, wyx::kCodeNetworkError},
        {"half a data body", half_message(3), wyx::kCodeNetworkError},
        {"half a control body", half_message(kControlSlot), wyx::kCodeServerClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // A short timeout, since each row has to run into it: the server neither finishes the
        // message nor closes.
        Start(300ms);
        ASSERT_TRUE(server_.SendBytes(c.bytes));
        EXPECT_EQ(SessionCode(), c.code);
        EXPECT_TRUE(server_.SeesClose()) << "the device closes its end";
    }
}

TEST_F(DeviceLinkTest, HandshakeMessagesAreTakenOnceAndInOrder) {
    Start();
    ASSERT_TRUE(server_.SendControl(srv_msg_a_body(160)));
    const auto cli_msg_b = server_.Receive();
    ASSERT_TRUE(cli_msg_b);
    EXPECT_EQ(cli_msg_b->Command(), linkwire::kCmdCliMsgB);
    EXPECT_EQ(cli_msg_b->header.length, 1544u) << "no optional blocks";
    EXPECT_TRUE(StaysInStep());

    // The same valid message that was answered above. It is refused only because the handshake has
    // moved on.
    ASSERT_TRUE(server_.SendControl(srv_msg_a_body(160)));
    EXPECT_TRUE(server_.SeesClose());
    EXPECT_EQ(SessionCode(), wyx::kCodeServerClosed);
}

TEST_F(DeviceLinkTest, HandshakeMacRequestIsAnsweredPlain) {
    struct Case {
        const char* what;
        uint32_t sub_operation;
        bool mac_readable;
        uint32_t result;
        std::size_t data_size;
    };
    const Case cases[] = {
        {"MAC address", linkwire::kPropertyMacAddress, true, 0, 12},
        {"MAC address unreadable", linkwire::kPropertyMacAddress, false, 8, 0},
        {"unknown sub-operation", 7, true, 1608, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (!c.mac_readable) mac_.reset();
        Start();
        std::vector<uint8_t> request(linkwire::kPlainPropertyHeaderSize);
        linkwire::PutU32(request, 0, linkwire::kCmdHandshakePropertyRequest);
        linkwire::PutU32(request, 4, linkwire::kPropertyMessageTag);
        // A marker in a field the device does not interpret; the reply has to bring it back
        // unchanged.
        linkwire::PutU32(request, 8, 0xA1A2A3A4);
        linkwire::PutU32(request, 12, c.sub_operation);
        linkwire::PutU32(request, 24, 12);
        ASSERT_TRUE(server_.SendControl(request));
        const auto reply = server_.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.flags, 9);
        // A refusal is the 32-byte record alone. A successful reply adds 12 data bytes, 44 in all.
        ASSERT_EQ(reply->body.size(), 32 + c.data_size);
        EXPECT_EQ(reply->Command(), 0x114u);
        linkwire::PropertyRecord record{};
        ASSERT_TRUE(linkwire::ReadPlainPropertyRecord(reply->body, record));
        EXPECT_EQ(record.reserved0, 0xA1A2A3A4u) << "echoed";
        EXPECT_EQ(record.result, c.result);
        EXPECT_EQ(record.value, 12u);
        EXPECT_EQ(record.data_size, c.data_size);
        if (c.data_size) {
            // The data starts at 32 and the address four bytes into it, so its six bytes are at 36
            // to 41 and two more follow.
            EXPECT_EQ(std::vector<uint8_t>(reply->body.begin() + 36, reply->body.begin() + 42),
                      std::vector<uint8_t>(kMac.begin(), kMac.end()));
        }
    }
}

TEST_F(DeviceLinkTest, BodiesADispatcherLeavesAreDroppedAndTheLoopStaysInStep) {
    settings_.slots[1] = test_slot(1);
    recorder_.read_in_dispatch = false;
    Start();
    // Neither this body nor the next one is read by a plug-in. The loop has to take all 25000
    // bytes off the connection itself, or it would read part of a body as the next header.
    ASSERT_TRUE(server_.Send(1, std::vector<uint8_t>(20000, 0xEE)));
    ASSERT_TRUE(server_.Send(3, std::vector<uint8_t>(5000, 0xDD))) << "slot without a plug-in";
    EXPECT_TRUE(StaysInStep());
    {
        std::lock_guard lock(recorder_.mutex);
        // Only the message on slot 1 counts; the one on slot 3 has no dispatcher to reach.
        EXPECT_EQ(recorder_.dispatched.size(), 1u);
    }
    // Changed only after the answer in StaysInStep, which shows that the loop has finished with
    // both earlier messages.
    recorder_.read_in_dispatch = true;
    ASSERT_TRUE(server_.Send(1, std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(StaysInStep());
    server_.Close();
    EXPECT_EQ(SessionCode(), wyx::kCodeServerClosed);
    std::lock_guard lock(recorder_.mutex);
    ASSERT_EQ(recorder_.dispatched.size(), 2u);
    EXPECT_EQ(recorder_.dispatched[1], (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DeviceLinkTest, PluginsAreInitialisedInSlotOrderAndStoppedAtTheEnd) {
    // Filled out of order on purpose, so the sorted init events cannot come from the order of
    // installation.
    for (int slot : {3, 0, 2}) settings_.slots[slot] = test_slot(slot);
    Start();
    server_.Close();
    EXPECT_EQ(SessionCode(), wyx::kCodeServerClosed);
    // There is no "run" event, because no handshake was accepted. The list is read without the
    // lock, as Run has already returned.
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"init 0", "init 2", "init 3", "stop", "stop", "stop"}));
}

TEST_F(DeviceLinkTest, PluginServicesOfTheContext) {
    settings_.slots[0] = test_slot(0);
    Start();
    ClientContext& context = link_->Context();
    EXPECT_EQ(context.slot_call(&context, 0, 4, 2), 42);
    EXPECT_EQ(context.slot_call(&context, 1, 4, 2), 0) << "no plug-in";
    EXPECT_EQ(context.slot_call(&context, 5, 4, 2), 0) << "no such slot";
    EXPECT_EQ(context.slot_call(&context, -1, 4, 2), 0) << "no such slot";

    EXPECT_EQ(context.send_control_values(&context, 0x11, 0x22), 1);
    auto values = server_.Receive();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->header.flags, 9);
    EXPECT_EQ(values->header.slot, kControlSlot);
    // The command 0x430 comes low byte first, then a word of 4, the two arguments at offsets 8 and
    // 12, and eight zero bytes.
    EXPECT_EQ(values->body,
              (std::vector<uint8_t>{0x30, 4, 0, 0, 4, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const std::string long_text(300, 'y');
    // The context's function takes a va_list, so this wrapper turns ordinary arguments into one
    // and ends it after the call.
    auto send_text = [&](const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const int sent = context.send_control_text(&context, format, arguments);
        va_end(arguments);
        return sent;
    };
    EXPECT_EQ(send_text("%s", long_text.c_str()), 1);
    auto text = server_.Receive();
    ASSERT_TRUE(text);
    ASSERT_EQ(text->body.size(), 276u);
    EXPECT_EQ(text->Command(), 0x430u);
    EXPECT_EQ(text->body[4], 2);
    EXPECT_EQ(text->body[8], 2);
    // 276 bytes are 16 in front of the text and 260 for it: 259 characters and a zero. The other
    // 41 of the 300 are cut, and building the string up to the zero shows that the terminator is
    // there.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->body.data() + 16)), std::string(259, 'y'));

    // A protected body must fit the device's buffer once protected.
    context.slots[2].send_protected = 1;
    std::vector<uint8_t> big(8192);
    linkwire::SlotHeader header{uint32_t(big.size()), 0, 2, 0};
    // The plain body alone has 8192 bytes. The call has to fail before anything is sent, since
    // StaysInStep expects its own reply to be the next message.
    EXPECT_EQ(context.slot_tx(&context, &header, big.data()), 6);
    EXPECT_TRUE(StaysInStep());
}

TEST_F(DeviceLinkTest, TwoSendersNeverInterleaveHeaderAndBody) {
    Start();
    ClientContext& context = link_->Context();
    constexpr int kMessages = 3000;
    // The fill byte is also the slot number. If two messages mixed, the receiver would see a wrong
    // slot, a wrong length or a foreign byte in the body.
    auto sender = [&](uint8_t fill, uint32_t length) {
        std::vector<uint8_t> body(length, fill);
        for (int i = 0; i < kMessages; ++i) {
            linkwire::SlotHeader header{length, 0, uint16_t(fill), 0};
            if (context.slot_tx(&context, &header, body.data()) != 0) return;
        }
    };
    std::thread first(sender, uint8_t(0), 700);
    std::thread second(sender, uint8_t(3), 1500);
    int seen[2] = {0, 0};
    // Receives while both threads are still sending; joining them first could block for good once
    // the socket buffers are full.
    for (int i = 0; i < 2 * kMessages; ++i) {
        const auto message = server_.Receive();
        ASSERT_TRUE(message) << "message " << i;
        const uint16_t slot = message->header.slot;
        ASSERT_TRUE(slot == 0 || slot == 3);
        ASSERT_EQ(message->body.size(), slot == 0 ? 700u : 1500u);
        ASSERT_EQ(std::count(message->body.begin(), message->body.end(), uint8_t(slot)),
                  std::ptrdiff_t(message->body.size()));
        ++seen[slot == 0 ? 0 : 1];
    }
    first.join();
    second.join();
    EXPECT_EQ(seen[0], kMessages);
    EXPECT_EQ(seen[1], kMessages);
}

// A whole handshake with the server's own crypto: the run threads start on
// the accepted SrvMsgB, their input reaches the server protected, and a
// second SrvMsgB ends the session instead of starting them again.
TEST_F(DeviceLinkTest, AcceptedHandshakeStartsTheRunThreadsOnce) {
    settings_.slots[2] = test_slot(2);
    wyx::set_slot_defaults(settings_.slots);
    wyx::set_device_system_secret(linkwire::kDefaultSystemSecret.data());
    ServerSide server_side;
    server_side.MakeKeyPair();
    Start();
    ASSERT_TRUE(server_.SendControl(server_side.SrvMsgABody()));
    const auto cli_msg_b = server_.Receive();
    ASSERT_TRUE(cli_msg_b);
    // OpenCliMsgB works on the whole message, so the header that Receive split off is put back in
    // front of the body.
    std::vector<uint8_t> message(linkwire::kSlotHeaderSize);
    linkwire::PutBytes(message, 0, linkwire::RecordBytes(cli_msg_b->header));
    message.insert(message.end(), cli_msg_b->body.begin(), cli_msg_b->body.end());
    ASSERT_EQ(server_side.OpenCliMsgB(message), cryptlib::kCryptSuccess);
    ASSERT_EQ(server_side.BuildSrvMsgB(), cryptlib::kCryptSuccess);
    // Kept in a variable because exactly the same bytes are sent a second time below.
    const std::vector<uint8_t> description = server_side.Description();
    ASSERT_TRUE(server_.SendControl(description));

    // The server has not asked for this message. Its arrival shows that the run thread started and
    // that the session keys were ready by then.
    const auto input = server_.Receive();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->header.slot, 2);
    // Unprotecting works in place, so it gets a copy. Afterwards length tells how much of the
    // buffer is plain text, and only that part is compared.
    std::vector<uint8_t> body = input->body;
    int32_t length = int32_t(body.size());
    ASSERT_EQ(cryptlib::UnprotectPacket(server_side.Context(), body, length, 0), 0u);
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + length),
              (std::vector<uint8_t>{10, 0, 3, 0, 1, 0, 0, 0, 100, 0, 50, 0}));

    ASSERT_TRUE(server_.SendControl(description));
    EXPECT_TRUE(server_.SeesClose());
    EXPECT_EQ(SessionCode(), wyx::kCodeServerClosed);
    // Counted after the session has ended, so a second start caused by the repeated message would
    // have had its chance to show.
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "run"), 1);
}

// The test audio plug-in sends every message back on its slot.
TEST_F(DeviceLinkTest, AudioPluginEchoes) {
    TempDir dir;
    const std::string folder = dir.File("plugins");
    std::filesystem::create_directory(folder);
    // The plug-in is copied alone into an empty folder, so exactly one registration is expected.
    std::filesystem::copy_file(hvtest::BuildTreePath(WYX_AUDIO_PLUGIN), folder + "/audio.so");
    ASSERT_EQ(wyx::load_managers(log_, folder, true, settings_.slots).registered.size(), 1u);
    wyx::set_slot_defaults(settings_.slots);
    Start();
    // From a single byte to more than the 8192 that limit a control body, which does not apply to
    // data slots.
    for (const std::size_t size : {1u, 700u, 9000u}) {
        std::vector<uint8_t> sound(size);
        // Multiples of 7 run through all 256 byte values before they repeat, so shifted or missing
        // bytes change the comparison.
        for (std::size_t i = 0; i < size; ++i) sound[i] = uint8_t(i * 7);
        ASSERT_TRUE(server_.Send(0, sound));
        const auto echo = server_.Receive();
        ASSERT_TRUE(echo) << size;
        EXPECT_EQ(echo->header.slot, 0);
        EXPECT_EQ(echo->body, sound);
    }
}

// The test video plug-in, loaded as wyx loads it, decodes what the server
// sends on the screen slot and writes the frame as a PNG when it stops.
TEST_F(DeviceLinkTest, VideoPluginWritesTheDecodedFrame) {
    TempDir dir;
    const std::string folder = dir.File("plugins");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(hvtest::BuildTreePath(WYX_VIDEO_PLUGIN), folder + "/video.so");
    ASSERT_EQ(wyx::load_managers(log_, folder, true, settings_.slots).registered.size(), 1u);
    wyx::set_slot_defaults(settings_.slots);
    const std::string png = dir.File("frame.png");
    // Set before Start, because the plug-in is initialised there and needs the path by the time it
    // stops.
    setenv("HV_TEST_VIDEO_PNG", png.c_str(), 1);
    Start();

    // A 32 x 16 screen at 16 bits: red cells on the left, blue on the right.
    constexpr unsigned kCell = 8, kWidth = 32, kHeight = 16;
    CellStreamWriter writer(false);
    std::array<uint8_t, 4096> buffer{};
    CellByteWriter out(buffer);
    writer.WriteDesktopMode(out, kWidth, kHeight, 16);
    ASSERT_TRUE(server_.Send(1, out.Written()));
    // A new cursor over the same buffer starts at its beginning again, so the second message holds
    // only the cells and not the mode a second time.
    out = CellByteWriter(buffer);
    for (uint8_t x = 0; x < kWidth / kCell; ++x) {
        for (uint8_t y = 0; y < kHeight / kCell; ++y) {
            // In 5-6-5 pixels 0xF800 is full red and 0x001F full blue. Each is stored low byte
            // first, so red becomes 0x00, 0xF8. Columns 0 and 1 are red, 2 and 3 blue.
            const uint16_t colour = x < 2 ? 0xF800 : 0x001F;
            std::vector<uint8_t> pixels;
            for (unsigned i = 0; i < kCell * kCell; ++i)
                pixels.insert(pixels.end(), {uint8_t(colour), uint8_t(colour >> 8)});
            writer.WriteRect(out, x, y, pixels);
        }
    }
    ASSERT_TRUE(server_.Send(1, out.Written()));
    ASSERT_TRUE(server_.Send(1, std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));  // refused, and the loop goes on
    // The answer also shows that the messages before it have been handled, so the count of refused
    // ones asked for next is final.
    EXPECT_TRUE(StaysInStep());
    ClientContext& context = link_->Context();
    EXPECT_EQ(context.slot_call(&context, 1, 1, 0), 1) << "one message refused";
    server_.Close();
    EXPECT_EQ(SessionCode(), wyx::kCodeServerClosed);
    // Comes after the session code because the plug-in writes its picture only when it is stopped.
    unsetenv("HV_TEST_VIDEO_PNG");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    // The size is checked before the pixels are read, as the loops below index the buffer with the
    // expected width and height.
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // The size depends on the format, so the format has to be set to RGB first; that gives three
    // bytes for each pixel.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = &rgb[(y * kWidth + x) * 3];
            // A full five-bit value of 31 is widened by a shift of three, which gives 248 and not
            // 255. The colour changes at x = 16, after two cells of eight pixels.
            const std::vector<uint8_t> expected =
                x < 16 ? std::vector<uint8_t>{248, 0, 0} : std::vector<uint8_t>{0, 0, 248};
            ASSERT_EQ(std::vector<uint8_t>(pixel, pixel + 3), expected) << x << "," << y;
        }
    }
}

}  // namespace
