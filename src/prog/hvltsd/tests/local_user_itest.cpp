// A local user against the real hvltsd in a sandbox: alice (uid 1001) floods
// her station's stream notice socket and the request port, which leaves
// root's log a few lines; her idle connections on the request port leave
// bob's tools served.
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link_itest_support.h"
#include "netapi/message.h"
#include "raw_client.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "records/record_bytes.h"

namespace {

using namespace linkitest;

constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;
// Serial "0001234" of the test client's default device on head 0.
constexpr uint32_t kStation = 4936;
constexpr uint16_t kStreamSlot = 3;        // the device's slot order: audio, video, input, stream
constexpr uint32_t kStreamStart = 0x0D02;  // control 2, 13
constexpr size_t kFewDozenLines = 36;      // what a flood may leave in the log at most
constexpr int kAlicesShare = 16;           // connections of one user on the request port
constexpr int kUsersConnections = 64;      // connections of all users but root

// Lines of the daemon and its link processes from the `from`th line of the
// log on, once the log has been still for a second (or after half a minute).
size_t daemon_lines_since(const Sandbox& box, size_t from) {
    std::vector<SyslogRecord> log = box.Log();
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(1s);
        std::vector<SyslogRecord> later = box.Log();
        const bool still = later.size() == log.size();
        log = std::move(later);
        if (still) break;
    }
    return static_cast<size_t>(std::count_if(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())),
                                             log.end(), [](const SyslogRecord& r) { return r.ident == "hvltsd"; }));
}

std::string logged_text(const Sandbox& box, size_t from) {
    std::string text;
    const std::vector<SyslogRecord> log = box.Log();
    for (size_t i = from; i < log.size(); ++i) text += log[i].ident + ": " + log[i].message + "\n";
    return text;
}

// Runs `work` in a child of the test inside the sandbox as alice; the
// child's exit status, or -1 when it ran past `timeout` (it is then killed).
int as_alice(const Sandbox& box, const std::function<int()>& work, std::chrono::milliseconds timeout) {
    const pid_t child = box.Fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kAlice, kAlice, kAlice) != 0 ||
            setresuid(kAlice, kAlice, kAlice) != 0)
            _exit(100);
        _exit(work());
    }
    int status = 0;
    if (!wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, timeout)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- The stream notice socket ----

class StreamNoticeFlood : public DeviceLink {
protected:
    // The display whose notice socket the link bound; -1 while there is none.
    int NoticeDisplay() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(box_.Path("/run"), error)) {
            const std::string name = entry.path().filename();
            if (name.starts_with("hv_opengl_")) return std::stoi(name.substr(10));
        }
        return -1;
    }

    uid_t OwnerOf(const std::string& inside) const {
        struct stat status {};
        return lstat(box_.Path(inside).c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
    }

    // Her log-in, as the display manager's PAM module reports it: the daemon
    // hands her the station's segment and notice socket.
    bool LogIn(const std::string& user) {
        Process call = box_.Run({"dbus-send", "--system", "--print-reply", "--dest=com.Halvermoot.TerminalServer",
                                 "/com/Halvermoot/TerminalServer", "com.Halvermoot.TerminalServer.SessionUser",
                                 "uint32:" + std::to_string(kStation), "string:" + user});
        return call.Wait(0ms) == 0;
    }
};

// Each datagram she sends is either the one-byte notice "@", for which the
// link grabs the stream area (where she left no picture, so it refuses
// one), or something else, which it drops.
TEST_F(StreamNoticeFlood, EightyThousandDatagramsLeaveAFewLines) {
    auto device = AcceptedDevice().first;
    int display = -1;
    ASSERT_TRUE(wait_until([&] { return (display = NoticeDisplay()) >= 0; }, 60s)) << "no notice socket";
    // The link binds "/var/run/hv_opengl_<display>"; the sandbox's /var/run
    // is /run, which the test reaches from outside.
    const std::string notice = "/var/run/hv_opengl_" + std::to_string(display);
    ASSERT_TRUE(LogIn("alice"));
    ASSERT_TRUE(wait_until([&] { return OwnerOf("/run/hv_opengl_" + std::to_string(display)) == kAlice; }, 30s))
        << "the socket was not handed to her";

    const size_t from = box_.Log().size();
    const int sent = as_alice(
        box_,
        [&] {
            const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", notice.c_str());
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
            // A link that stops reading ends the flood instead of holding it.
            const timeval patience{20, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            for (int i = 0; i < 40000; ++i) {
                if (send(fd, "@", 1, 0) != 1 || send(fd, "junk", 4, 0) != 4) return 2;
            }
            return 0;
        },
        120s);
    ASSERT_EQ(sent, 0) << "she could not send every datagram";

    EXPECT_TRUE(device->WaitFor(
        kStreamSlot, [](const hvdev::ReceivedMessage& m) { return m.Command() == kStreamStart; }, 30s))
        << "her notices never reached the link";
    for (const char* line : {"does not fit the stream area, refused", "is no notice, dropped"}) {
        EXPECT_TRUE(box_.WaitForLog([&](const SyslogRecord& r) { return r.message.find(line) != std::string::npos; }))
            << line;
    }
    EXPECT_LE(daemon_lines_since(box_, from), kFewDozenLines) << logged_text(box_, from);
}

// ---- The request port ----

std::vector<uint8_t> create_request(uint32_t station_id) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station_id;
    record.model_code = 3000;  // a newer device: no identity query
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    const auto bytes = record_bytes(record);
    return *build_create_session(0, 0, 1, 0, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The daemon alone, with root's session of station 7 on display 30. Users'
// connections may idle for longer than a test runs.
class RequestPortUsers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/korrel.conf", "[netapi]\nIdleTimeout=600\n"));
        daemon_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon_.Stderr();
        root_ = std::make_unique<RawClient>(box_.ConnectTcp(kRequestPort));
        ASSERT_EQ(root_->Result(create_request(7)), 0);
        ASSERT_EQ(root_->Result(*build_set_display_number(7, 30)), kNetApiDisplaySet);
    }

    Sandbox box_;
    Process daemon_;
    std::unique_ptr<RawClient> root_;
};

TEST_F(RequestPortUsers, TenThousandRefusedRequestsLeaveAFewLines) {
    RawClient alice(connect_tcp_as(box_, kAlice, kRequestPort));
    ASSERT_TRUE(alice.Connected());
    const size_t from = box_.Log().size();
    int denied = 0;
    for (int i = 0; i < 10000; ++i) {
        if (alice.Result(build_stop_session(SESSION_KEY_STATION, 7)) == kNetApiAccessDenied) ++denied;
    }
    EXPECT_EQ(denied, 10000);
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) { return r.message.find("from user 1001 refused: not root") != std::string::npos; }));
    EXPECT_LE(daemon_lines_since(box_, from), kFewDozenLines) << logged_text(box_, from);
    EXPECT_EQ(root_->Result(build_get_session_records(0, 100000)), 0) << "root's session is still listed";
}

TEST_F(RequestPortUsers, HerIdleConnectionsLeaveBobsToolsServed) {
    std::vector<std::unique_ptr<RawClient>> hers;
    for (int i = 0; i < kUsersConnections; ++i) {
        hers.push_back(std::make_unique<RawClient>(connect_tcp_as(box_, kAlice, kRequestPort)));
        ASSERT_TRUE(hers.back()->Connected()) << i;
    }
    // Her share is served (a request renews a connection's idle time);
    // from her 17th on she is refused.
    for (int i = 0; i < kAlicesShare; ++i) EXPECT_EQ(hers[i]->Result(build_ping()), kNetApiPingAnswer) << i;
    for (int i = kAlicesShare; i < kUsersConnections; ++i) EXPECT_TRUE(hers[i]->ClosedByServer(20s)) << i;
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.message.find("user 1001 holds its share of 16 connections, one more refused") != std::string::npos;
    }));

    Process terminfo =
        box_.Run({Binary("hvterminfo")}, {.uid = kBob, .gid = kBob, .env = {}, .capture_output = true}, 60s);
    EXPECT_EQ(terminfo.Wait(0ms), 0) << terminfo.Stderr();
    EXPECT_NE(terminfo.Stdout().find("Display: :30"), std::string::npos)
        << "bob's hvterminfo listed nothing: " << terminfo.Stdout() << terminfo.Stderr();
    for (int i = 0; i < kAlicesShare; ++i) EXPECT_EQ(hers[i]->Result(build_ping()), kNetApiPingAnswer) << i;
}

}  // namespace
