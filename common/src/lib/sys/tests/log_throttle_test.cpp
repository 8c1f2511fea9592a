// A flood of lines from one source becomes one line per interval that
// carries the count of the lines held back.
#include "sys/log_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/log.h"

namespace {

using namespace std::chrono_literals;

TEST(LogThrottle, OneLinePerIntervalWithTheHeldBackCount) {
    std::chrono::steady_clock::time_point now{};
    LogThrottle throttle(1s, [&] { return now; });
    // Each step: time passed before the try, whether it logs, the count it reports.
    struct Step {
        std::chrono::milliseconds after;
        bool logs;
        unsigned long suppressed;
    };
    const std::vector<Step> steps = {
        {0ms, true, 0},  // the first line always goes out
        {1ms, false, 0},   {500ms, false, 0},
        {498ms, false, 0}, {1ms, true, 3},  // a second after the first: three were held back
        {2500ms, true, 0},                  // a quiet source logs at once again
        {999ms, false, 0}, {1ms, true, 1},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        now += steps[i].after;
        unsigned long suppressed = 99;
        EXPECT_EQ(throttle.Allow(suppressed), steps[i].logs) << "step " << i;
        if (steps[i].logs) {
            EXPECT_EQ(suppressed, steps[i].suppressed) << "step " << i;
        }
    }
}

TEST(LogThrottle, AThrottledLineCarriesTheCountOfTheLinesHeldBack) {
    std::chrono::steady_clock::time_point now{};
    LogThrottle throttle(1s, [&] { return now; });
    std::vector<std::string> lines;
    log_open("log-throttle-test", true, LOG_LEVEL_VERBOSE);
    log_set_sink([](const char* line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
                 &lines);
    for (int i = 1; i <= 3; ++i) log_throttled(throttle, LOG_LEVEL_ERROR, "request %d refused", i);
    now += 1s;
    log_throttled(throttle, LOG_LEVEL_ERROR, "request %d refused", 4);
    log_set_sink(nullptr, nullptr);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("request 1 refused"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("suppressed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("request 4 refused (2 like lines suppressed)"), std::string::npos) << lines[1];
}

}  // namespace
