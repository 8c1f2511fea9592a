// The real hvltsd in a private sandbox, as a device on the network sees it:
// a fixture that starts the daemon, connects devices (raw sockets or the
// device test client) and finds their link processes and log lines.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "sandbox.h"
#include "temp_dir.h"

namespace linkitest {

using namespace hvtest;
namespace fs = std::filesystem;

inline std::string StatusField(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            size_t start = line.find_first_not_of(" \t", key.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

inline std::string LinkTarget(const std::string& path) {
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    return error ? "" : target.string();
}

class DeviceLink : public ::testing::Test {
protected:
    // korrel.conf of the sandbox, written before the daemon starts.
    virtual std::string KorrelConf() { return ""; }

    void SetUp() override {
        if (std::string conf = KorrelConf(); !conf.empty()) box_.WriteFile("/etc/halvermoot/korrel.conf", conf);
        StartDisplayManager();
        daemon_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon_.Stderr();
    }

    // An accepted device's session needs its display: hvdm with the test
    // module, which starts displays without an X server.
    void StartDisplayManager() {
        install_test_display_module(box_, hvtest::BuildTreePath(HVDM_TEST_MODULE));
        display_manager_ = spawn_hvdm(box_);
        ASSERT_TRUE(wait_for_hvdm(box_)) << display_manager_.Stderr();
    }

    void TearDown() override {
        for (int fd : sockets_) close(fd);
    }

    int DaemonPid() { return hvltsd_pid(box_); }

    // Running children of the daemon (inner pids), that is its link processes.
    std::vector<int> LinkPids() { return children_of(box_, DaemonPid()); }

    bool Exists(int inner_pid) { return fs::exists(box_.Path("/proc/" + std::to_string(inner_pid))); }

    // The pid outside the sandbox of a process inside it.
    pid_t HostPid(int inner_pid) {
        std::string ns = LinkTarget("/proc/" + std::to_string(box_.InitPid()) + "/ns/pid");
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream ids(StatusField(read_text(entry.path() / "status"), "NSpid"));
            std::vector<int> values;
            for (int v; ids >> v;) values.push_back(v);
            if (values.size() >= 2 && values.back() == inner_pid && LinkTarget(entry.path() / "ns/pid") == ns) {
                return std::stoi(name);
            }
        }
        return -1;
    }

    // A connection from `from`, a loopback address standing for the device's host.
    int Connect(const char* from = "127.0.0.1") {
        int fd = box_.ConnectTcp(kDevicePort, from);
        EXPECT_GE(fd, 0);
        sockets_.push_back(fd);
        return fd;
    }

    // Connects and waits for the connection's own link process.
    std::pair<int, int> ConnectLink(const char* from = "127.0.0.1") {
        std::vector<int> before = LinkPids();
        int fd = Connect(from);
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
        std::string cmdline = box_.ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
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

    // Error lines (LOG_ERR and worse) that the process logged.
    std::vector<std::string> ErrorsOf(int pid) {
        std::vector<std::string> errors;
        for (const SyslogRecord& r : box_.Log()) {
            if (r.pid == pid && r.severity <= 3) errors.push_back(r.message);
        }
        return errors;
    }

    // A device test client on a new connection, with its link process.
    std::pair<std::unique_ptr<hvdev::DeviceTestClient>, int> ConnectDevice(const char* from = "127.0.0.1") {
        auto [fd, pid] = ConnectLink(from);
        sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
        return {std::make_unique<hvdev::DeviceTestClient>(fd), pid};
    }

    // A device whose handshake the link has accepted.
    std::pair<std::unique_ptr<hvdev::DeviceTestClient>, int> AcceptedDevice(const hvdev::DeviceProfile& profile = {}) {
        auto device = ConnectDevice();
        auto result = device.first->Handshake(profile);
        EXPECT_TRUE(result.accepted) << result.failure << result.critical_text;
        return device;
    }

    // The link's exit as the daemon reaps it.
    bool EndedCleanly(int pid) {
        return box_.WaitForLog([&](const SyslogRecord& r) {
            return r.message.find("Link process " + std::to_string(pid) + " ended (status 0)") != std::string::npos;
        });
    }

    Sandbox box_;
    Process display_manager_;
    Process daemon_;
    std::vector<int> sockets_;
};

}  // namespace linkitest
