// The link process's body in a forked child inside a sandbox (its own
// korrel.conf, key file and loopback, with no daemon on it): its title, and a
// clean end when no daemon takes the session (the running link and its end
// on SIGTERM are tested against the real daemon).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "device_test_client.h"
#include "fake_display_manager_client.h"
#include "link/common/link_signals.h"
#include "link/link_process.h"
#include "sandbox.h"
#include "sys/process.h"

namespace {

using namespace std::chrono_literals;

TEST(LinkProcess, PeerWithoutAddressIsToldThatNoDaemonAnswers) {
    hvtest::Sandbox box;
    int pair[2], report[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);  // no IP address to read
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    pid_t child = box.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pair[1]);
        static char program[48];
        memset(program, 'x', sizeof program - 1);  // room for the title
        char* argv[] = {program, nullptr};
        keep_argv(argv);
        BlockLinkTimerSignals();
        FakeDisplayManagerClient display_manager;  // never reached: no daemon answers
        ServeDeviceConnection(pair[0], display_manager);
        ssize_t written = write(report[1], program, strlen(program));
        _exit(written > 0 ? 0 : 1);
    }
    close(pair[0]);
    close(report[1]);

    hvdev::DeviceTestClient device(pair[1]);
    auto handshake = device.Handshake();
    ASSERT_TRUE(handshake.accepted) << handshake.failure << handshake.critical_text;
    // Nothing listens on the daemon's local port of the sandbox's loopback.
    EXPECT_EQ(device.WaitForCriticalText(5s).value_or("(none)"), "TS ERROR - INTERNAL SERVER ERROR");
    EXPECT_TRUE(device.WaitClosed(2s));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the link process ran to its end";

    char title[64] = {};
    ASSERT_GT(read(report[0], title, sizeof title - 1), 0);
    EXPECT_STREQ(title, "<- ip: unknown ip");
    close(report[0]);
}

}  // namespace
