// A private bus whose policy lets everyone own and call everything, with the
// server objects under test served by a loop thread of the test: whatever
// is refused here, the daemon refused itself.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dbus-c++/dbus.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbus_send_reply.h"
#include "temp_dir.h"

namespace hvtest {

// Runs a private dbus-daemon and a loop thread, so that server objects built in the test process
// can be called by dbus-send under a chosen uid. SetUp writes the configuration, forks the daemon,
// takes its address from a pipe and opens a registered connection. The derived test then builds
// its servers on Connection() and calls ServeLoop() before Send(), because that thread runs the
// dispatcher. TearDown goes backwards: loop joined, servers dropped, connection closed, daemon
// ended.
constexpr uid_t kOpenBusNobody = 65534;

inline const char* const kOpenBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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

struct OpenBusOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

class OpenBusFixture : public ::testing::Test {
protected:
    // Starts the bus and connects; the test then builds its servers on
    // Connection() and calls ServeLoop().
    void SetUp() override {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the daemon is started on it.
        std::ofstream(dir_.File("bus.conf")) << kOpenBusConfig;
        ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
        StartBus();
        // An ASSERT inside StartBus() leaves only that helper. A daemon that failed to start shows
        // up here as an empty address and ends SetUp.
        ASSERT_FALSE(address_.empty());
        // dbus-c++ attaches a new connection to the default dispatcher, so this must be set before
        // the connection is made.
        DBus::default_dispatcher = &dispatcher_;
        connection_ = std::make_unique<DBus::Connection>(address_.c_str(), true);
        connection_->register_bus();
    }

    void TearDown() override {
        if (loop_.joinable()) {
            dispatcher_.leave();
            loop_.join();
        }
        DropServers();
        connection_.reset();
        // TearDown also runs after a failed SetUp, when bus_ may still be -1, and kill(-1, ...)
        // would signal every process the caller may signal.
        if (bus_ > 0) {
            kill(bus_, SIGTERM);
            waitpid(bus_, nullptr, 0);
        }
    }

    // The test's servers go before the connection.
    virtual void DropServers() = 0;

    DBus::Connection& Connection() { return *connection_; }
    void ServeLoop() {
        loop_ = std::thread([this] { dispatcher_.enter(); });
    }

    // dbus-send of `service`'s `member` with `args` as `uid`.
    OpenBusOutcome Send(const std::string& service, const std::string& member, uid_t uid,
                        const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = dbus_send_argv("--bus=" + address_, service, member, args);
        int out[2];
        int err[2];
        // Close-on-exec drops the child's original pipe ends at execvp, while the copies dup2 puts
        // on 1 and 2 stay open for dbus-send.
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            // The group goes first: once the uid is no longer root, setgid would be refused.
            if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
            std::vector<char*> pointers;
            for (std::string& arg : argv) pointers.push_back(arg.data());
            pointers.push_back(nullptr);
            execvp(pointers[0], pointers.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        OpenBusOutcome outcome;
        outcome.out = ReadAll(out[0]);
        outcome.err = ReadAll(err[0]);
        int status = 0;
        waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    TempDir dir_;

private:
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

    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[1024];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        close(fd);
        return text;
    }

    pid_t bus_ = -1;
    std::string address_;
    DBus::BusDispatcher dispatcher_;
    std::unique_ptr<DBus::Connection> connection_;
    std::thread loop_;
};

}  // namespace hvtest
