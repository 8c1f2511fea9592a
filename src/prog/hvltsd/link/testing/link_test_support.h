// Shared pieces of the framing tests: a socket pair standing for the device
// connection, a log capture and a dispatcher that records what it gets.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/common/link_state.h"
#include "link/framing/slot_io.h"
#include "link/testing/test_names.h"
#include "sys/log.h"

class LogCapture {
public:
    LogCapture() {
        log_open("hvltsd-test", true, LOG_LEVEL_VERBOSE);
        log_set_sink(&LogCapture::Sink, this);
    }
    ~LogCapture() { log_set_sink(nullptr, nullptr); }

    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Contains(const std::string& text) {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    static void Sink(const char* line, void* self) {
        auto* capture = static_cast<LogCapture*>(self);
        std::lock_guard lock(capture->mutex_);
        capture->lines_.emplace_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Received {
    ChannelRole role;
    std::vector<uint8_t> body;
};

class RecordingDispatcher : public SlotDispatcher {
public:
    void OnSlotMessage(ChannelRole role, std::span<uint8_t> body) override {
        std::lock_guard lock(mutex_);
        received_.push_back({role, {body.begin(), body.end()}});
    }
    std::vector<Received> Messages() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::vector<Received> received_;
};

// The link's end and the device's end of one connection.
class LinkSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        link_.socket = pair[0];
        device_ = pair[1];
        state_.running.store(1);
        state_.stop_request.store(0);
        state_.sending_suspended.store(0);
    }
    void TearDown() override {
        if (writer_.joinable()) writer_.join();
        if (link_.socket >= 0) close(link_.socket);
        if (device_ >= 0) close(device_);
        state_.running.store(0);
    }

    // Writes `bytes` from the device's end on a thread of its own (bodies
    // may exceed the socket buffer), then ends the device's sending side.
    void Feed(std::vector<uint8_t> bytes) {
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            for (size_t sent = 0; sent < bytes.size();) {
                ssize_t n = send(device_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            shutdown(device_, SHUT_WR);
        });
    }

    // Reads exactly n bytes at the device's end.
    std::vector<uint8_t> DeviceRead(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t got = 0; got < n;) {
            ssize_t r = recv(device_, bytes.data() + got, n - got, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                bytes.resize(got);
                break;
            }
            got += static_cast<size_t>(r);
        }
        return bytes;
    }

    LogCapture log_;
    LinkState state_;
    SlotLink link_{state_, -1, SlotTable{}, nullptr};
    int device_ = -1;
    std::thread writer_;
};
