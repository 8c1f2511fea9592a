// The server's handshake against the device test client over a socket
// pair: the accepted exchange, and each refusal with the text the device
// gets and the line the server logs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "cryptlib/system_secret.h"
#include "device_test_client.h"
#include "link/handshake/server_handshake.h"
#include "link/listener/handshake_limits.h"
#include "link/testing/frame_builder.h"
#include "link/testing/handshake_cases.h"
#include "link/testing/link_test_support.h"

using hvdev::DeviceProfile;
using hvdev::DeviceTestClient;
using hvdev::HandshakeFaults;
using namespace std::chrono_literals;
using namespace handshake_cases;

namespace {

// The device is told only the code; the detail of a refusal appears in the server's log alone.
std::string NegotiationText(int code) { return "TS ERROR: NEGOTIATION ERROR (" + std::to_string(code) + ")"; }

// Runs one server handshake against one test client. The server thread writes the result and the
// copies taken at session start, so tests read those fields only after Finish has joined it.
class ServerHandshake : public ::testing::Test {
protected:
    void SetUp() override {
        cryptlib::DeriveSystemSecret({});
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        server_socket_ = pair[0];
        client_ = std::make_unique<DeviceTestClient>(pair[1]);
    }

    void TearDown() override {
        // A test that left early through a failed ASSERT has not joined the thread, and destroying
        // a joinable std::thread would end the whole process.
        if (server_.joinable()) server_.join();
        client_.reset();
    }

    // Runs the server's handshake on its own thread; a time limit when given.
    void StartServer(int time_limit = 0) {
        // `time_limit` is captured by value because StartServer returns while the thread is still
        // running.
        server_ = std::thread([this, time_limit] {
            DeviceConnection connection(server_socket_);
            // Attached before the handshake starts; the callback below reads the protection flag
            // from this context.
            connection.AttachCryptContext(std::make_unique<cryptlib::CryptDataContext>());
            // Declared outside the condition so that the timer lives until the thread function
            // ends and its limit spans the whole handshake.
            std::optional<HandshakeTimer> timer;
            if (time_limit > 0) timer.emplace(server_socket_, time_limit);
            // The callback stands in for the session start. It runs only for an accepted device,
            // so a filled `accepted_` proves acceptance, and its 0 becomes the result of
            // Handshake.
            result_ = Handshake(connection, table_,
                                [this](DeviceConnection& accepted, const linkwire::ClientDescriptor& descriptor) {
                                    accepted_ = descriptor;
                                    mac_words_ = accepted.mac_words;
                                    protection_enabled_ = accepted.CryptContext()->packet_protection_enabled;
                                    return 0;
                                });
            // Closes the server's end once the handshake is over; ExpectRefused then waits for the
            // client to see the connection closed.
            close(server_socket_);
        });
    }

    // Call it once per started server: a second join on the same thread would throw. TearDown
    // checks joinable() for that reason.
    int Finish() {
        server_.join();
        return result_;
    }

    // Ends with the code's text at the device, the server's log line and result 1.
    // `received` is the text when the device's handshake has taken it already.
    void ExpectRefused(int code, const std::string& logged_text = "", std::string received = "") {
        auto text = received.empty() ? client_->WaitForCriticalText(20s) : std::optional(received);
        // A failed ASSERT returns from this helper only, not from the calling test; the join is
        // then left to the caller or to TearDown.
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, NegotiationText(code));
        EXPECT_EQ(Finish(), 1);
        // Checked after Finish, when the server thread has written all its lines. For a key bit
        // count of 127 the line holds "TS ERROR: 4 'Invalid key bit count (127)'".
        EXPECT_TRUE(log_.Contains("TS ERROR: " + std::to_string(code) + " '" + logged_text + "'")) << code;
        EXPECT_FALSE(accepted_) << "no session start after a refusal";
        EXPECT_EQ(table_.Count(), 0u) << "no key pair left behind";
        EXPECT_FALSE(client_->WaitForControl(linkwire::kCmdSrvMsgB, 0ms)) << "no SrvMsgB after a refusal";
        EXPECT_TRUE(client_->WaitClosed(5s));
    }

    LogCapture log_;
    cryptlib::KeyPairTable table_;
    int server_socket_ = -1;
    std::unique_ptr<DeviceTestClient> client_;
    std::thread server_;
    // Starts at -1, which is neither the 0 of the callback nor the 1 of a refusal.
    int result_ = -1;
    std::optional<linkwire::ClientDescriptor> accepted_;
    // Copied from the connection by the callback. Address bytes are packed little-endian, so the
    // first one is the lowest byte of the second word.
    std::array<uint32_t, 3> mac_words_{};
    uint32_t protection_enabled_ = 0;
};

// The parameter says whether the device announces its optional blocks and so sends the full
// descriptor instead of the base one.
class AcceptedHandshake : public ServerHandshake, public ::testing::WithParamInterface<bool> {};

TEST_P(AcceptedHandshake, DeviceAndServerAgree) {
    DeviceProfile profile;
    profile.descriptor.serial = "0001234 unit";
    profile.descriptor.user_name = u"operator";
    profile.descriptor.password = u"secret";
    profile.descriptor.logon_mode = 1;
    profile.descriptor.optional_blocks_announced = GetParam();
    // Both blocks are filled in either variant; only the announcement decides whether the server
    // may see them.
    profile.descriptor.block_a = u"server";
    profile.descriptor.block_b = u"profile";
    StartServer();
    // A data-slot message before the handshake's first is drained.
    ASSERT_TRUE(client_->Send(2, std::vector<uint8_t>(300, 0x55)));
    auto result = client_->Handshake(profile);
    ASSERT_TRUE(result.accepted) << result.failure << result.critical_text;
    // Joins the server thread before the checks below read what the callback stored.
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(accepted_);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(accepted_->serial)), "0001234 unit") << "unscrambled";
    EXPECT_EQ(std::u16string(accepted_->password), u"secret");
    EXPECT_EQ(accepted_->width, 1280u);
    auto bytes = linkwire::RecordBytes(*accepted_);
    if (GetParam()) {
        EXPECT_EQ(std::u16string(accepted_->block_a), u"server");
    } else {
        // A base CliMsgB has a body of 1544 bytes: 4 for the command word and 1540 of descriptor.
        // Whatever lies beyond was not sent and must have stayed zero.
        EXPECT_TRUE(std::all_of(bytes.begin() + 1540, bytes.end(), [](uint8_t b) { return b == 0; }));
    }
    // MAC words: u32 256, then the six address bytes and two zero bytes.
    EXPECT_EQ(mac_words_, (std::array<uint32_t, 3>{256, 0x11441B00, 0x0000B73A}));
    EXPECT_EQ(result.mac_request_value, linkwire::kMacRequestValue);
    EXPECT_EQ(protection_enabled_, 1u);

    // The description's clear command word, flag, versions and the channel echo.
    const auto& description = result.server_description;
    // The tag follows the 4-byte command word.
    EXPECT_EQ(std::vector(description.begin() + 4, description.begin() + 12),
              std::vector(linkwire::kServerTag.begin(), linkwire::kServerTag.end()));
    EXPECT_EQ(description[12], 1);
    // The echo is 322 bytes long: the 2-byte channel count at descriptor offset 22 and twenty
    // entries of 16 bytes each.
    EXPECT_EQ(std::vector(description.begin() + 28, description.begin() + 350),
              std::vector(bytes.begin() + 22, bytes.begin() + 344));
    // 32 words of 32 bits make the 1024 bits of kServerKeyBits.
    EXPECT_EQ(result.srv_msg_a[28], 32) << "key words";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, AcceptedHandshake, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Full" : "Base"; });

// `block_b` is set whether or not it is announced, so the two descriptor cases differ in length
// through the announcement alone.
DeviceProfile Blocks(bool optional_blocks) {
    DeviceProfile profile;
    profile.descriptor.optional_blocks_announced = optional_blocks;
    profile.descriptor.block_b = u"b";
    return profile;
}

// Replaces the flags on the wire without touching the descriptor, which lets a case send a length
// and flags that disagree. The bit of value 2 belongs to the full form: 2644 bytes with flags 1
// and 1540 bytes with flags 3 are both refused.
HandshakeFaults Flags(uint16_t flags) {
    HandshakeFaults faults;
    faults.wire_flags = flags;
    return faults;
}

// A CliMsgB behind a good SrvMsgA.
DeviceSide AfterSrvMsgA(std::vector<uint8_t> climsg_b) {
    // Captures a copy, since the returned function outlives the parameter.
    return [climsg_b](DeviceTestClient& client) {
        // EXPECT is used because an ASSERT needs a function returning void, and this one returns
        // the received text.
        EXPECT_TRUE(client.SendRaw(linkwire::BuildCliMsgA()));
        EXPECT_TRUE(client.WaitForControl(linkwire::kCmdSrvMsgA, 20s));
        return Raw(client, climsg_b);
    };
}

class HandshakeRefusal : public ServerHandshake, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HandshakeRefusal, EndsWithItsNegotiationError) {
    StartServer();
    // The device's side runs on the test's thread. It returns the refusal text if its own
    // handshake already consumed it, otherwise an empty string, and ExpectRefused then waits for
    // the text.
    std::string received = GetParam().device(*client_);
    ExpectRefused(GetParam().code, GetParam().logged, received);
}

// Each case breaks one thing and keeps what is checked earlier valid. Lengths 27 and 29 enclose
// the accepted 28, a body of 5000 exceeds the 4048 a read takes, and command 0x105 comes with the
// valid length 1544 so that only the command can fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandshakeRefusal,
    ::testing::Values(
        Refusal{"CliMsgA of 27 bytes", [](auto& c) { return Raw(c, CliMsgAWith(27, 0x101, 4)); }, 0, ""},
        Refusal{"CliMsgA of 29 bytes", [](auto& c) { return Raw(c, CliMsgAWith(29, 0x101, 4)); }, 0, ""},
        Refusal{"CliMsgA command 0x100", [](auto& c) { return Raw(c, CliMsgAWith(28, 0x100, 4)); }, 0, ""},
        Refusal{"simple CliMsgA with flags 0", [](auto& c) { return Raw(c, CliMsgAWith(28, 0x101, 0)); }, 0, ""},
        Refusal{"CliMsgA larger than a read", [](auto& c) { return Raw(c, HeaderOnly(linkwire::kControlSlot, 5000)); },
                0, ""},
        Refusal{"CliMsgB of 100 bytes", AfterSrvMsgA(CliMsgAWith(100, 0x103, 0)), 2, ""},
        Refusal{"CliMsgB command 0x105", AfterSrvMsgA(CliMsgAWith(1544, 0x105, 0)), 2, ""},
        Refusal{"key bit count 127", [](auto& c) { return FailedHandshake(c, {}, KeyBits(127)); }, 4,
                "Invalid key bit count (127)"},
        Refusal{"key bit count 1025", [](auto& c) { return FailedHandshake(c, {}, KeyBits(1025)); }, 4,
                "Invalid key bit count (1025)"},
        Refusal{"a changed section byte", [](auto& c) { return FailedHandshake(c, {}, FlippedSectionByte()); }, 4, ""},
        Refusal{"a full descriptor without its flag",
                [](auto& c) { return FailedHandshake(c, Blocks(true), Flags(1)); }, 4,
                "Descriptor of 2644 bytes with flags 0x1"},
        Refusal{"a short descriptor with the flag", [](auto& c) { return FailedHandshake(c, Blocks(false), Flags(3)); },
                4, "Descriptor of 1540 bytes with flags 0x3"},
        Refusal{"a wrong system secret", [](auto& c) { return FailedHandshake(c, WrongSecret(), {}); }, 3, ""},
        Refusal{"no MAC address", [](auto& c) { return FailedHandshake(c, NoMac(), {}); }, 8, ""}),
    HV_CASE_NAMES);

TEST_F(ServerHandshake, DeviceGoneBeforeCliMsgBIsLogged) {
    StartServer();
    ASSERT_TRUE(client_->SendRaw(linkwire::BuildCliMsgA()));
    ASSERT_TRUE(client_->WaitForControl(linkwire::kCmdSrvMsgA, 20s));
    // Shuts only the reading half: the server's next read ends, yet it can still write the refusal
    // text that ExpectRefused waits for. SrvMsgA was awaited first, so the read that fails is the
    // one for CliMsgB.
    shutdown(server_socket_, SHUT_RD);  // as if the device had stopped sending
    ExpectRefused(kNegCliMsgB);
    EXPECT_TRUE(log_.Contains("HandshakeError::NegCliMsgBErr (2)"));
}

TEST_F(ServerHandshake, WrongCliMsgBLengthIsLogged) {
    StartServer();
    AfterSrvMsgA(CliMsgAWith(100, 0x103, 0))(*client_);
    ExpectRefused(kNegCliMsgB);
    // The number after the point is the length of the refused body, 100.
    EXPECT_TRUE(log_.Contains("HandshakeError::NegCliMsgBErr (3.100)"));
}

TEST_F(ServerHandshake, PlainHandshakeGetsThePlainFormThenCode6) {
    StartServer();
    // PlainHandshake is an argument, so the device's side has finished before ExpectRefused
    // begins.
    ExpectRefused(kNegPlainCliMsgB, "", PlainHandshake(*client_));
}

TEST_F(ServerHandshake, TimeLimitEndsASilentHandshakeWithItsText) {
    auto started = std::chrono::steady_clock::now();
    StartServer(1);
    // The client sends nothing, so the limit strikes during the wait for CliMsgA and the code is
    // that of a missing one.
    ExpectRefused(kNegCliMsgA);
    // Well under the 20 seconds ExpectRefused would wait, so a limit that never fired cannot pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(log_.Contains("did not finish its handshake within 1 seconds"));
}

}  // namespace
