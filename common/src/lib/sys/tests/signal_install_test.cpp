/*
 * Checks that installing a signal handler sets the handler, mask and flags asked for, by reading
 * the disposition back from the system. No signal is raised. SIGUSR1 serves as the test signal,
 * and the fixture saves and restores its disposition around each test.
 */
#include "sys/signal_install.h"

#include <gtest/gtest.h>

namespace {

// Needed for its address alone, to be compared with what was installed.
void on_signal(int) {}

// Each test restores the disposition it changed, so no other test meets it.
class SignalInstallTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sigaction(SIGUSR1, nullptr, &saved_), 0); }
    void TearDown() override { sigaction(SIGUSR1, &saved_, nullptr); }

    struct sigaction Installed() {
        struct sigaction now {};
        // A null new action makes sigaction report the current disposition without changing it.
        sigaction(SIGUSR1, nullptr, &now);
        return now;
    }

private:
    struct sigaction saved_ {};
};

struct Case {
    void (*handler)(int);
    SignalMask mask;
    int flags;
    bool blocks_others;
};

TEST_F(SignalInstallTest, HandlerMaskAndFlagsAreWhatTheCallerAsked) {
    const Case cases[] = {
        {on_signal, SignalMask::kNone, 0, false},
        {on_signal, SignalMask::kAll, 0, true},
        {on_signal, SignalMask::kNone, SA_RESTART | SA_NOCLDSTOP, false},
        {SIG_IGN, SignalMask::kNone, 0, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(install_signal_handler(SIGUSR1, c.handler, c.mask, c.flags), 0);
        const struct sigaction now = Installed();
        EXPECT_EQ(now.sa_handler, c.handler);
        // Compares just these flags, as the system may report others of its own. SA_SIGINFO is
        // included to show that it stays off.
        EXPECT_EQ(now.sa_flags & (SA_RESTART | SA_NOCLDSTOP | SA_SIGINFO), c.flags);
        EXPECT_EQ(sigismember(&now.sa_mask, SIGTERM) == 1, c.blocks_others);
        EXPECT_EQ(sigismember(&now.sa_mask, SIGALRM) == 1, c.blocks_others);
    }
}

// The system lets no process catch SIGKILL, so the failure has to come back as -1.
TEST_F(SignalInstallTest, BadSignalIsRefused) { EXPECT_EQ(install_signal_handler(SIGKILL, on_signal), -1); }

}  // namespace
