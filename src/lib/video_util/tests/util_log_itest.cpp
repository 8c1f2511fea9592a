// The scaler's one logged error, as the system log of a sandbox receives it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <vector>

#include "hvscale.h"
#include "sandbox.h"

namespace {

TEST(UtilLog, UnknownAlgorithmIsRefusedAndLoggedUnderUtilModule) {
    hvtest::Sandbox box;
    const pid_t child = box.Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Source bytes of 1 over a destination of 0 make any copied or averaged pixel visible.
        std::vector<uint8_t> source(64, 1), destination(64, 0);
        const int result = hvscale_scale(destination.data(), 0, source.data(), 0, 4, 2, 2, 2, 0, 2, 32, 5, 2);
        const bool untouched = destination == std::vector<uint8_t>(64, 0);
        // _exit skips the destructors and exit handlers, so the child does not tear down the
        // parent's sandbox object.
        _exit(result == kScaleErrorAlgorithm && untouched ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "-9 and an untouched destination";

    hvtest::SyslogRecord line;
    // Records under other idents are passed over; the match is copied out for the checks below.
    ASSERT_TRUE(box.WaitForLog([&](const hvtest::SyslogRecord& r) {
        if (r.ident != "util_module") return false;
        line = r;
        return true;
    }));
    // LOG_LOCAL7 is the facility number shifted left by three bits, while the record holds the
    // bare number, 23.
    EXPECT_EQ(line.facility, LOG_LOCAL7 >> 3);
    EXPECT_EQ(line.severity, LOG_ERR);
    EXPECT_GT(line.pid, 0);
    // The prefix stops before the line number, so edits to the scaler do not break the test.
    EXPECT_TRUE(line.message.starts_with("ERR: hvscale.cpp:")) << line.message;
    EXPECT_NE(line.message.find(" no such scaling algorithm (2)"), std::string::npos) << line.message;
}

}  // namespace
