// The session start against a scripted local request server: what the link
// asks of the daemon, in which order, and what the device is told when a
// step fails. No video device exists, so the link itself never runs; the
// display manager is a recording fake.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_display_manager_client.h"
#include "fake_netapi_server.h"
#include "link/common/link_state.h"
#include "link/session/session_start.h"
#include "link/testing/link_test_support.h"
#include "linkwire/client_descriptor_builder.h"
#include "linkwire/control_messages.h"
#include "netapi/message.h"
#include "netapi/request.h"
#include "temp_dir.h"

namespace {

struct Seen {
    uint32_t command;
    uint32_t kind;
    uint32_t key;
};

struct StartOutcome {
    int result = 0;
    std::vector<std::string> texts;                         // the critical texts the device received
    std::vector<Seen> seen;                                 // the requests the daemon received
    std::vector<FakeDisplayManagerClient::Start> displays;  // the display starts asked for
    std::vector<std::string> stopped;                       // the displays the link stopped again
};

// Never answered: the client's wait runs out.
constexpr int32_t kNoAnswer = INT32_MIN;

class SessionStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.netapi_timeout = std::chrono::milliseconds(300);
        settings_.failure_link_wait = std::chrono::milliseconds(300);
        settings_.autologin.runtime_dir = dir_.File("lts");
        settings_.autologin.config_dir = dir_.Path();
        settings_.autologin_failure_folder = dir_.File("failures");
        settings_.station.segment.korrel_conf = dir_.File("korrel.conf");
    }

    // One session start: the daemon answers each request with what `answer`
    // gives for its command, or not at all; a null `answer` means no daemon.
    // The display manager answers `display` (none: the start fails).
    StartOutcome Run(const std::function<int32_t(uint32_t command)>& answer,
                     std::optional<std::string> display = std::nullopt) {
        StartOutcome outcome;
        FakeDisplayManagerClient display_manager;
        display_manager.Answer({display});
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::optional<FakeNetApiServer> server;
        if (answer) {
            server.emplace();
            settings_.netapi_port = server->Port();
            server->Serve([&](FakePeer& peer) {
                while (auto message = peer.Read()) {
                    auto request = decode_request(*message);
                    if (!request) continue;
                    outcome.seen.push_back(
                        {request->command, request->Argument(kNetApiArgKeyKind), request->Argument(kNetApiArgKey)});
                    if (const int32_t result = answer(request->command); result != kNoAnswer)
                        peer.Reply(*message, result);
                }
            });
        } else {
            settings_.netapi_port = 1;  // privileged and unused: nothing listens
        }
        linkwire::ClientDescriptorProfile profile;
        profile.serial = "0001234";
        profile.width = 1024;
        profile.height = 768;
        profile.user_name = device_user_;
        linkwire::ClientDescriptor descriptor = linkwire::InitClientDescriptor(profile);
        // As the handshake hands it on: the serial unscrambled.
        std::memset(descriptor.serial, 0, sizeof descriptor.serial);
        std::memcpy(descriptor.serial, "0001234", 7);
        {
            DeviceConnection connection(pair[0]);
            // The link runs under the link's timer and signals, which drive
            // the process's one state.
            outcome.result = connection.StartSession(g_link_state, descriptor, display_manager, settings_);
        }
        if (server) server->Join();
        outcome.displays = display_manager.Starts();
        outcome.stopped = display_manager.Stops();
        outcome.texts = CriticalTexts(pair[1]);
        close(pair[1]);
        return outcome;
    }

    static std::vector<std::string> CriticalTexts(int socket) {
        std::vector<uint8_t> all, chunk(1 << 16);
        for (ssize_t n; (n = recv(socket, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0;)
            all.insert(all.end(), chunk.begin(), chunk.begin() + n);
        std::vector<std::string> texts;
        for (size_t at = 0; at + kSlotHeaderSize + 4 <= all.size();) {
            const SlotHeader header = DecodeSlotHeader(std::span(all).subspan(at).first<kSlotHeaderSize>());
            const size_t body = at + kSlotHeaderSize;
            if (header.length < 4 || body + header.length > all.size()) break;
            uint32_t command = 0;
            linkwire::GetU32(all, body, command);
            if (command == linkwire::kCmdCriticalText)
                texts.emplace_back(reinterpret_cast<const char*>(all.data() + body + 4),
                                   strnlen(reinterpret_cast<const char*>(all.data() + body + 4), header.length - 4));
            at = body + header.length;
        }
        return texts;
    }

    TempDir dir_;
    SessionStartSettings settings_;
    std::u16string device_user_;  // the user the device sends, without a password
    LogCapture log_;
};

TEST_F(SessionStartTest, DaemonNotListeningGivesInternalServerError) {
    const StartOutcome outcome = Run(nullptr);
    EXPECT_EQ(outcome.result, kStartFailedEarly);
    EXPECT_EQ(outcome.texts, std::vector<std::string>{kTextInternalError});
}

TEST_F(SessionStartTest, StartResultsAndWhatTheDeviceIsTold) {
    struct Case {
        const char* what;
        int32_t create;
        int32_t start;
        int expected;
        std::vector<std::string> texts;
        std::vector<uint32_t> commands;
        std::optional<std::string> display = std::nullopt;  // the display manager's answer
        size_t display_starts = 0;
        int32_t set_display = kNetApiDisplaySet;  // the daemon's answer to the display report
        std::vector<std::string> stopped = {};
    };
    const std::vector<uint32_t> created = {NETAPI_CREATE_SESSION, NETAPI_STOP_SESSION};
    const std::vector<uint32_t> started = {NETAPI_CREATE_SESSION, NETAPI_START_SESSION, NETAPI_STOP_SESSION};
    const std::vector<uint32_t> shown = {NETAPI_CREATE_SESSION, NETAPI_START_SESSION, NETAPI_SET_DISPLAY,
                                         NETAPI_STOP_SESSION};
    const Case cases[] = {
        {"create times out", kNoAnswer, 0, kStartFailedEarly, {kTextServerTimeout}, created},
        {"create fails", 0x310099, 0, kStartFailedEarly, {"TS ERROR - UNKNOWN ERROR (00310099)"}, created},
        {"create answers -1", -1, 0, kStartFailedEarly, {"TS ERROR - UNKNOWN ERROR (ffffffff)"}, created},
        {"create answers the last success", 0x30FFFF, 0, kStartFailed, {kTextDisplayFailed}, started, std::nullopt, 1},
        {"create answers the first failure",
         0x310000,
         0,
         kStartFailedEarly,
         {"TS ERROR - UNKNOWN ERROR (00310000)"},
         created},
        {"start times out", 0, kNoAnswer, kCliTcpTimedOut, {kTextServerTimeout}, started},
        {"start fails", 0, 5, 5, {"TS ERROR - UNKNOWN ERROR (00000005)"}, started},
        {"resumed with its display", 0, kSessionStartResumed, 0, {}, started},
        {"display not started", 0, 0, kStartFailed, {kTextDisplayFailed}, started, std::nullopt, 1},
        {"display without a number", 0, 0, kStartFailed, {kTextDisplayFailed}, started, "localhost", 1},
        {"display started", 0, 0, 0, {}, shown, ":7", 1},
        // The device connected again meanwhile: the display would outlive its session.
        {"display refused for a newer session",
         0,
         0,
         kStartFailed,
         {kTextDisplayFailed},
         shown,
         ":7",
         1,
         kNetApiDisplayNotSet,
         {":7"}},
    };
    for (const Case& c : cases) {
        g_link_state.sending_suspended.store(kSendingSuspendedByRun);
        const StartOutcome outcome = Run(
            [&c](uint32_t command) {
                if (command == NETAPI_CREATE_SESSION) return c.create;
                if (command == NETAPI_START_SESSION) return c.start;
                if (command == NETAPI_SET_DISPLAY) return c.set_display;
                return 0;
            },
            c.display);
        EXPECT_EQ(outcome.result, c.expected) << c.what;
        EXPECT_EQ(outcome.texts, c.texts) << c.what;
        std::vector<uint32_t> commands;
        for (const Seen& s : outcome.seen) commands.push_back(s.command);
        EXPECT_EQ(commands, c.commands) << c.what;
        // The link starts and stops its own session by its own process id:
        // by station id it would reach a newer link's session of the device.
        for (const Seen& s : outcome.seen) {
            if (s.command != NETAPI_START_SESSION && s.command != NETAPI_STOP_SESSION) continue;
            EXPECT_EQ(s.kind, SESSION_KEY_PROCESS) << c.what << ": command " << s.command;
            EXPECT_EQ(s.key, static_cast<uint32_t>(getpid())) << c.what << ": command " << s.command;
        }
        // The display is asked for by station id and name, once and only
        // after the daemon started the session.
        ASSERT_EQ(outcome.displays.size(), c.display_starts) << c.what;
        EXPECT_EQ(outcome.stopped, c.stopped) << c.what;
        if (c.display_starts > 0) {
            EXPECT_EQ(outcome.displays[0], FakeDisplayManagerClient::Start("4936", "P-4936", "4936")) << c.what;
        }
        if (c.start == kSessionStartResumed) {
            EXPECT_EQ(g_link_state.sending_suspended.load(), 0) << c.what << ": sending resumed";
        }
    }
}

// The station's run-time autologin file belongs to the link that owns the
// session; the daemon puts a link's decision in place as it lists that link's
// session. A link, whatever the daemon answers, never undoes the file.
TEST_F(SessionStartTest, ALinkLeavesTheStationsAutologinFileToTheDaemon) {
    const std::string file = dir_.File("lts/P-4936.autologin");
    const std::string owners = "[P-4936]\nAutologinUser=owner\nAutologinEnable=true\n";
    ASSERT_EQ(mkdir(dir_.File("lts").c_str(), 0700), 0);
    device_user_ = u"alice";  // would be preselected
    struct Case {
        const char* what;
        std::function<int32_t(uint32_t)> answer;  // null: no daemon
    };
    const Case cases[] = {
        {"no daemon", nullptr},
        {"create refused", [](uint32_t command) { return command == NETAPI_CREATE_SESSION ? 0x310099 : 0; }},
        {"create accepted", [](uint32_t) { return 0; }},
    };
    for (const Case& c : cases) {
        write_text(file, owners);
        Run(c.answer);
        EXPECT_EQ(read_text(file), owners) << c.what;
        EXPECT_NE(access((file + "." + std::to_string(getpid())).c_str(), F_OK), 0)
            << c.what << ": no pending decision is left";
    }
}

}  // namespace
