// The TerminalServer's own caller check, on a private bus whose policy
// lets everyone call everything: the daemon alone must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "dbus/terminal_server.h"
#include "temp_dir.h"

namespace {

constexpr uid_t kNobody = 65534;

const char* const kOpenBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

struct Outcome {
    int status = -1;
    std::string err;
};

class TerminalServerGuard : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir_.File("bus.conf")) << kOpenBusConfig;
        std::ofstream(dir_.File("tool")) << "#!/bin/sh\necho \"$@\" >> " << dir_.File("ran") << "\n";
        ASSERT_EQ(chmod(dir_.File("tool").c_str(), 0755), 0);
        ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
        StartBus();
        ASSERT_FALSE(address_.empty());

        DBus::default_dispatcher = &dispatcher_;
        connection_ = std::make_unique<DBus::Connection>(address_.c_str(), true);
        connection_->register_bus();
        connection_->request_name("com.Halvermoot.TerminalServer");
        server_ = std::make_unique<com::Halvermoot::TerminalServer>(
            *connection_, com::Halvermoot::TerminalServerSettings{.shutdown_tool = dir_.File("tool")});
        loop_ = std::thread([this] { dispatcher_.enter(); });
    }

    void TearDown() override {
        if (loop_.joinable()) {
            dispatcher_.leave();
            loop_.join();
        }
        server_.reset();
        connection_.reset();
        if (bus_ > 0) {
            kill(bus_, SIGTERM);
            waitpid(bus_, nullptr, 0);
        }
    }

    void StartBus() {
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        bus_ = fork();
        ASSERT_GE(bus_, 0);
        if (bus_ == 0) {
            dup2(out[1], 3);
            execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=3",
                   ("--config-file=" + dir_.File("bus.conf")).c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char buffer[512] = {};
        const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        if (n > 0) address_.assign(buffer, static_cast<size_t>(n));
        if (!address_.empty() && address_.back() == '\n') address_.pop_back();
    }

    // dbus-send of `member` as `uid`.
    Outcome Send(const char* member, uid_t uid) {
        int err[2];
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(err[1], 2);
            if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
            const std::string bus = "--bus=" + address_;
            const std::string method = std::string("com.Halvermoot.TerminalServer.") + member;
            execlp("dbus-send", "dbus-send", bus.c_str(), "--print-reply", "--reply-timeout=20000",
                   "--dest=com.Halvermoot.TerminalServer", "/com/Halvermoot/TerminalServer", method.c_str(), nullptr);
            _exit(127);
        }
        close(err[1]);
        Outcome outcome;
        char buffer[1024];
        ssize_t n;
        while ((n = read(err[0], buffer, sizeof buffer)) > 0) outcome.err.append(buffer, static_cast<size_t>(n));
        close(err[0]);
        int status = 0;
        waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    std::string Ran() {
        std::ifstream in(dir_.File("ran"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir_;
    pid_t bus_ = -1;
    std::string address_;
    DBus::BusDispatcher dispatcher_;
    std::unique_ptr<DBus::Connection> connection_;
    std::unique_ptr<com::Halvermoot::TerminalServer> server_;
    std::thread loop_;
};

TEST_F(TerminalServerGuard, OnlyRootReachesHostMembersWhateverThePolicy) {
    for (const char* member : {"shutdown", "restart"}) {
        const Outcome refused = Send(member, kNobody);
        EXPECT_NE(refused.status, 0) << member;
        EXPECT_EQ(refused.err.rfind("Error org.freedesktop.DBus.Error.AccessDenied: Only root", 0), 0u)
            << member << ": " << refused.err;
    }
    EXPECT_EQ(Ran(), "") << "a refused call must not run the tool";

    EXPECT_EQ(Send("shutdown", 0).status, 0);
    EXPECT_EQ(Ran(), "-h now\n");
}

TEST_F(TerminalServerGuard, OpenMembersServeAnyone) {
    const Outcome served = Send("GetSessionList", kNobody);
    // Served by the object (not refused), which reads its arguments first.
    EXPECT_EQ(served.err.rfind("Error org.freedesktop.DBus.Error.InvalidArgs", 0), 0u) << served.err;
}

}  // namespace
