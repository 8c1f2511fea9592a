// The real hvltsd in a private sandbox: the device listener, its link
// processes and the framing as a device sees them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "link/testing/frame_builder.h"
#include "link/testing/test_names.h"
#include "link_itest_support.h"

namespace {

using namespace linkitest;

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
    EXPECT_TRUE(LoggedBy(first_pid, "TS ERROR: 0 ''"));
    EXPECT_TRUE(wait_until([&] { return !Exists(first_pid); }, 5s)) << "ended and reaped";
    EXPECT_TRUE(Exists(second_pid));
    EXPECT_FALSE(daemon_.Wait(0ms));
    auto [third, third_pid] = ConnectLink();
    EXPECT_GT(third_pid, 0) << "the listener keeps accepting";
}

TEST_F(DeviceLink, LinkProcessHoldsOnlyItsDeviceSocketAndReportPipe) {
    auto [device, pid] = ConnectDevice();
    ASSERT_GT(pid, 0);
    auto descriptors = [&, pid = pid] {
        std::map<int, std::string> open;
        for (const auto& entry : fs::directory_iterator(box_.Path("/proc/" + std::to_string(pid) + "/fd"))) {
            open[std::stoi(entry.path().filename())] = LinkTarget(entry.path());
        }
        return open;
    };
    // Beyond the standard streams, the socket and the report pipe only the
    // link's own connection to the system log (a UNIX socket) may be open.
    // The socket table is read after the listing, so that a log connection
    // the link opens in between is found in it.
    auto open = descriptors();
    std::string unix_sockets = box_.ReadFile("/proc/" + std::to_string(pid) + "/net/unix");
    auto is_log_socket = [&](const std::string& target) {
        if (target.rfind("socket:[", 0) != 0) return false;
        std::string inode = target.substr(8, target.size() - 9);
        return unix_sockets.find(" " + inode) != std::string::npos;
    };
    for (int standard : {0, 1, 2}) EXPECT_EQ(open[standard], "/dev/null") << standard;
    EXPECT_EQ(open[3].rfind("socket:[", 0), 0u) << open[3];
    EXPECT_FALSE(is_log_socket(open[3])) << "the device's TCP socket";
    EXPECT_EQ(open[4].rfind("pipe:[", 0), 0u) << open[4];
    for (const auto& [fd, target] : open) {
        if (fd > 4) {
            EXPECT_TRUE(is_log_socket(target)) << fd << " " << target;
        }
    }
    EXPECT_LE(open.size(), 6u);
    // The end of the handshake is reported by closing the pipe (the number
    // may be taken again by what the session start opens).
    ASSERT_TRUE(device->Handshake().accepted);
    EXPECT_TRUE(wait_until([&] { return descriptors()[4].rfind("pipe:[", 0) != 0; }, 5s));

    // Nor does it keep the daemon's signal handlers: SIGCHLD is back to default.
    std::string status = box_.ReadFile("/proc/" + std::to_string(pid) + "/status");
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

// The threads of `process` that wait in system call `number` (read from
// each task's syscall file).
std::vector<pid_t> threads_in_syscall(pid_t process, long number) {
    std::vector<pid_t> threads;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", ignored)) {
        std::ifstream in(task.path() / "syscall");
        long current = -1;
        if (in >> current && current == number)
            threads.push_back(static_cast<pid_t>(std::stol(task.path().filename())));
    }
    return threads;
}

// SIGABRT is logged and ignored without SA_RESTART, so when it reaches a
// thread inside accept (the device listener's or the request server's),
// accept fails with EINTR: each must simply wait again, with no error line.
TEST_F(DeviceLink, AnInterruptedAcceptIsRetriedQuietly) {
    const pid_t daemon = daemon_.HostPid();
    std::vector<pid_t> acceptors;
    ASSERT_TRUE(wait_until([&] { return (acceptors = threads_in_syscall(daemon, SYS_accept4)).size() >= 2; }, 10s));
    for (int i = 0; i < 3; ++i) {
        for (pid_t thread : acceptors) ASSERT_EQ(syscall(SYS_tgkill, daemon, thread, SIGABRT), 0);
        ASSERT_TRUE(wait_until([&] { return threads_in_syscall(daemon, SYS_accept4) == acceptors; }, 10s));
    }
    EXPECT_GT(ConnectLink().second, 0);
    for (const SyslogRecord& r : box_.Log()) EXPECT_EQ(r.message.find("accept"), std::string::npos) << r.message;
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
    auto [device, pid] = AcceptedDevice();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(device->SendRaw(c.stream));
    if (c.link_ends) {
        EXPECT_TRUE(device->WaitClosed(5s));
        EXPECT_TRUE(LoggedBy(pid, c.logged));
        EXPECT_TRUE(wait_until([&, pid = pid] { return !Exists(pid); }, 5s));
    } else {
        EXPECT_FALSE(device->WaitClosed(500ms));
        EXPECT_TRUE(Exists(pid));
        EXPECT_EQ(ErrorsOf(pid), std::vector<std::string>{});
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
        FramingCase{"a body above the limit", HeaderOnly(kControlSlot, 131073), true,
                    "ERROR: read_keld_stream: buffer overflow: plen=131073. There was probably a problem decoding "
                    "the data stream. Exiting."},
        FramingCase{"a message on an unannounced slot", Frame(9, {1, 2, 3, 4}), true, "did not announce"}),
    HV_CASE_NAMES);

// How fast the teardown runs is a figure for the benchmarks; here only
// that SIGTERM closes the device's connection and ends the process cleanly.
TEST_F(DeviceLink, SigtermClosesTheConnectionAndEndsTheLinkCleanly) {
    auto [device, pid] = AcceptedDevice();
    ASSERT_GT(pid, 0);
    pid_t host_pid = HostPid(pid);
    ASSERT_GT(host_pid, 0);

    ASSERT_EQ(kill(host_pid, SIGTERM), 0);
    ASSERT_TRUE(device->WaitClosed(30s));
    EXPECT_TRUE(wait_until([&, pid = pid] { return !Exists(pid); }, 30s)) << "the process ends with its teardown";
    EXPECT_TRUE(EndedCleanly(pid));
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
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
    hvdev::DeviceTestClient device(fd);
    EXPECT_TRUE(device.Handshake().accepted);
    EXPECT_FALSE(device.WaitClosed(200ms));
}

}  // namespace
