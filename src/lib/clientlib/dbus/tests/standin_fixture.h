// The bus stand-in in a private sandbox, its log of calls, and small
// converters between the APIs' buffers and texts.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client_sandbox.h"
#include "sys/wiped_buffer.h"

namespace hvtest {

constexpr const char* kStandinLog = "/run/standin.log";

inline WideBuffer wide(std::u16string_view text) {
    return WideBuffer(reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

inline std::u16string text_of(const WideBuffer& buffer) {
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.Data()), buffer.Count());
}

class StandinFixture : public ::testing::Test {
protected:
    void StartStandin(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {Binary("hv-bus-standin"), kStandinLog};
        argv.insert(argv.end(), options.begin(), options.end());
        standin_ = box_.Spawn(argv);
        ASSERT_TRUE(wait_ready(standin_)) << standin_.Stderr();
    }

    void TearDown() override {
        standin_.Signal(SIGTERM);
        standin_.Wait(10s);
    }

    // The calls the stand-in got, one line each.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::istringstream log(box_.ReadFile(kStandinLog));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    void Client(const std::function<void()>& work, const std::vector<std::string>& env = {"DISPLAY="}) {
        ASSERT_EQ(run_client(box_, work, env), 0);
    }

    Sandbox box_;
    Process standin_;
};

}  // namespace hvtest
