// The real hvltsd in a private sandbox: the device listener, its link
// processes and the framing as a device sees them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "frame_builder.h"
#include "test_names.h"
#include "sandbox.h"

using namespace hvtest;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string StatusField(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            size_t start = line.find_first_not_of(" \t", key.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    return error ? "" : target.string();
}

class DeviceLink : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_ = box_.Spawn({Binary("hvltsd"), "-d"});
        ASSERT_TRUE(wait_until([&] { return DaemonPid() > 0 && Listening(); }, 15s)) << daemon_.Stderr();
    }

    void TearDown() override {
        for (int fd : sockets_) close(fd);
    }

    int DaemonPid() { return atoi(ReadText(box_.Path("/run/hvltsd")).c_str()); }

    bool Listening() {
        // Port 27605 is 6BD5 in the sandbox's net/tcp; state 0A is LISTEN.
        return ReadText("/proc/" + std::to_string(box_.InitPid()) + "/net/tcp").find(":6BD5 00000000:0000 0A") != std::string::npos;
    }

    // Running children of the daemon (inner pids), that is its link processes.
    std::vector<int> LinkPids() {
        std::vector<int> pids;
        std::string parent = std::to_string(DaemonPid());
        for (const auto& entry : fs::directory_iterator(box_.Path("/proc"))) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string status = ReadText(entry.path() / "status");
            if (StatusField(status, "PPid") == parent && StatusField(status, "State").rfind("Z", 0) != 0) {
                pids.push_back(std::stoi(name));
            }
        }
        return pids;
    }

    bool Exists(int inner_pid) { return fs::exists(box_.Path("/proc/" + std::to_string(inner_pid))); }

    // The pid outside the sandbox of a process inside it.
    pid_t HostPid(int inner_pid) {
        std::string ns = LinkTarget("/proc/" + std::to_string(box_.InitPid()) + "/ns/pid");
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream ids(StatusField(ReadText(entry.path() / "status"), "NSpid"));
            std::vector<int> values;
            for (int v; ids >> v;) values.push_back(v);
            if (values.size() >= 2 && values.back() == inner_pid && LinkTarget(entry.path() / "ns/pid") == ns) {
                return std::stoi(name);
            }
        }
        return -1;
    }

    int Connect() {
        int fd = box_.ConnectTcp(27605);
        EXPECT_GE(fd, 0);
        sockets_.push_back(fd);
        return fd;
    }

    // Connects and waits for the connection's own link process.
    std::pair<int, int> ConnectLink() {
        std::vector<int> before = LinkPids();
        int fd = Connect();
        int pid = -1;
        EXPECT_TRUE(wait_until(
            [&] {
                for (int p : LinkPids()) {
                    if (std::find(before.begin(), before.end(), p) == before.end()) pid = p;
                }
                return pid > 0 && Title(pid).rfind("<- ip: ", 0) == 0;
            },
            10s));
        return {fd, pid};
    }

    std::string Title(int pid) {
        std::string cmdline = ReadText(box_.Path("/proc/" + std::to_string(pid) + "/cmdline"));
        return cmdline.substr(0, cmdline.find('\0'));
    }

    static void Send(int fd, const std::vector<uint8_t>& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }

    // True when the link closed the connection within `timeout`.
    static bool ClosedByLink(int fd, std::chrono::milliseconds timeout) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
        char byte;
        return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    bool LoggedBy(int pid, const std::string& text) {
        return box_.WaitForLog(
            [&](const SyslogRecord& r) { return r.pid == pid && r.message.find(text) != std::string::npos; });
    }

    Sandbox box_;
    Process daemon_;
    std::vector<int> sockets_;
};

TEST_F(DeviceLink, EveryConnectionGetsItsOwnLinkProcess) {
    auto [first, first_pid] = ConnectLink();
    auto [second, second_pid] = ConnectLink();
    ASSERT_GT(first_pid, 0);
    ASSERT_GT(second_pid, 0);
    EXPECT_NE(first_pid, second_pid);
    EXPECT_EQ(LinkPids().size(), 2u);
    EXPECT_EQ(Title(first_pid), "<- ip: 127.0.0.1");

    // A device that goes away ends only its own link, which the daemon reaps.
    close(first);
    sockets_.erase(sockets_.begin());
    EXPECT_TRUE(LoggedBy(first_pid, "ERROR: In threadKeldRecv: cannot receive data"));
    EXPECT_TRUE(wait_until([&] { return !Exists(first_pid); }, 5s)) << "ended and reaped";
    EXPECT_TRUE(Exists(second_pid));
    EXPECT_FALSE(daemon_.Wait(0ms));
    auto [third, third_pid] = ConnectLink();
    EXPECT_GT(third_pid, 0) << "the listener keeps accepting";
}

TEST_F(DeviceLink, LinkProcessHoldsOnlyItsDeviceSocket) {
    auto [fd, pid] = ConnectLink();
    ASSERT_GT(pid, 0);
    std::map<int, std::string> open;
    for (const auto& entry : fs::directory_iterator(box_.Path("/proc/" + std::to_string(pid) + "/fd"))) {
        open[std::stoi(entry.path().filename())] = LinkTarget(entry.path());
    }
    ASSERT_EQ(open.size(), 4u) << "descriptors beyond the standard streams and the device socket";
    for (int standard : {0, 1, 2}) EXPECT_EQ(open[standard], "/dev/null") << standard;
    EXPECT_EQ(open[3].rfind("socket:[", 0), 0u) << open[3];

    // Nor does it keep the daemon's signal handlers: SIGCHLD is back to default.
    std::string status = ReadText(box_.Path("/proc/" + std::to_string(pid) + "/status"));
    unsigned long long caught = std::stoull(StatusField(status, "SigCgt"), nullptr, 16);
    EXPECT_EQ(caught & (1ull << (SIGCHLD - 1)), 0u);
    EXPECT_EQ(caught & (1ull << (SIGABRT - 1)), 0u);
}

TEST_F(DeviceLink, SignalsDuringAcceptAreRetriedQuietly) {
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        while (flooding) {
            daemon_.Signal(SIGCHLD);
            std::this_thread::sleep_for(200us);
        }
    });
    std::vector<int> pids;
    for (int i = 0; i < 3; ++i) pids.push_back(ConnectLink().second);
    flooding = false;
    flood.join();
    for (int pid : pids) EXPECT_GT(pid, 0);
    for (const SyslogRecord& r : box_.Log()) EXPECT_EQ(r.message.find("accept()"), std::string::npos) << r.message;
    EXPECT_FALSE(daemon_.Wait(0ms));
}

struct FramingCase {
    const char* what;
    std::vector<uint8_t> stream;
    bool link_ends;
    const char* logged;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.what; }

class DeviceLinkFraming : public DeviceLink, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(DeviceLinkFraming, EndsOrKeepsTheLink) {
    const FramingCase& c = GetParam();
    auto [fd, pid] = ConnectLink();
    ASSERT_GT(pid, 0);
    Send(fd, c.stream);
    if (c.link_ends) {
        EXPECT_TRUE(ClosedByLink(fd, 5s));
        EXPECT_TRUE(LoggedBy(pid, c.logged));
        EXPECT_TRUE(wait_until([&] { return !Exists(pid); }, 5s));
    } else {
        EXPECT_FALSE(ClosedByLink(fd, 500ms));
        EXPECT_TRUE(Exists(pid));
        for (const SyslogRecord& r : box_.Log()) EXPECT_NE(r.pid, pid) << r.message;
    }
}

std::vector<uint8_t> ControlFrame(size_t body) { return Frame(kControlSlot, ControlBody(0x107, body - 4)); }

INSTANTIATE_TEST_SUITE_P(
    Edges, DeviceLinkFraming,
    ::testing::Values(
        FramingCase{"keep-alive on an unannounced slot", Concat({HeaderOnly(7, 0), HeaderOnly(0xFFFF, 0)}), false,
                    nullptr},
        FramingCase{"control messages up to the limit", Concat({ControlFrame(1500), ControlFrame(131072)}), false,
                    nullptr},
        FramingCase{"a body above the limit",
                    HeaderOnly(kControlSlot, 131073), true,
                    "ERROR: read_keld_stream: buffer overflow: plen=131073. There was probably a problem decoding "
                    "the data stream. Exiting."},
        FramingCase{"a message on an unannounced slot", Frame(2, {1, 2, 3, 4}), true, "did not announce"}),
    HV_CASE_NAMES);

TEST_F(DeviceLink, SigtermEndsALinkWithin100ms) {
    auto [fd, pid] = ConnectLink();
    ASSERT_GT(pid, 0);
    Send(fd, ControlFrame(16));  // the link runs: its first message is in
    pid_t host_pid = HostPid(pid);
    ASSERT_GT(host_pid, 0);
    std::this_thread::sleep_for(100ms);

    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(host_pid, SIGTERM), 0);
    ASSERT_TRUE(ClosedByLink(fd, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 100ms);
    EXPECT_TRUE(wait_until([&] { return !Exists(pid); }, 100ms)) << "the process ends with its teardown";
    EXPECT_TRUE(box_.WaitForLog([&](const SyslogRecord& r) {
        return r.message.find("Link process " + std::to_string(pid) + " ended (status 0)") != std::string::npos;
    }));
}

TEST_F(DeviceLink, ExhaustedDescriptorsDoNotEndTheDaemon) {
    pid_t daemon = daemon_.HostPid();
    rlimit saved{};
    ASSERT_EQ(prlimit(daemon, RLIMIT_NOFILE, nullptr, &saved), 0);
    // The limit bounds descriptor numbers: at the lowest free one nothing more opens.
    std::set<int> in_use;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(daemon) + "/fd")) {
        in_use.insert(std::stoi(entry.path().filename()));
    }
    rlim_t lowest_free = 0;
    while (in_use.count(static_cast<int>(lowest_free))) ++lowest_free;
    rlimit exhausted{lowest_free, saved.rlim_max};
    ASSERT_EQ(prlimit(daemon, RLIMIT_NOFILE, &exhausted, nullptr), 0);

    // The accept waiting at this moment has reserved its descriptor already:
    // the first device still gets in, the next one finds none.
    auto [first, first_pid] = ConnectLink();
    ASSERT_GT(first_pid, 0);
    EXPECT_TRUE(LoggedBy(DaemonPid(), "ERROR: accept() returned -1 (24)"));
    int fd = Connect();  // the kernel completes it; the daemon cannot take it
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(daemon_.Wait(0ms)) << "the daemon must keep running";
    EXPECT_EQ(LinkPids().size(), 1u);

    ASSERT_EQ(prlimit(daemon, RLIMIT_NOFILE, &saved, nullptr), 0);
    EXPECT_TRUE(wait_until([&] { return LinkPids().size() == 2; }, 5s)) << "the waiting device gets its link";
    Send(fd, ControlFrame(8));
    EXPECT_FALSE(ClosedByLink(fd, 200ms));
}

}  // namespace
