/*
 * Exercises the waits for files that appear in a watched folder. The tests share a fixture that
 * opens a temporary folder, and they pass its descriptor along with a bare file name. Where a
 * cookie has to arrive late, a second thread writes it while the test's own thread blocks in the
 * wait, and is joined before the test ends.
 */
#include "cookie_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

class WaitFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(dir_fd_ = open(home_.Path().c_str(), O_RDONLY | O_DIRECTORY), 0); }
    void TearDown() override { close(dir_fd_); }
    TempDir home_;
    int dir_fd_ = -1;
};

TEST_F(WaitFolder, WakesWhenTheCookieIsWrittenAndClosed) {
    std::thread writer([&] {
        std::this_thread::sleep_for(200ms);
        write_text(home_.File(".pulse-cookie"), "cookie");
    });
    EXPECT_TRUE(hvpacook::wait_for_cookie(dir_fd_, ".pulse-cookie", 20s));
    writer.join();
    EXPECT_EQ(read_text(home_.File(".pulse-cookie")), "cookie");
}

// A cookie found half-written is taken only once it stops growing.
TEST_F(WaitFolder, WaitsForAGrowingFileToSettle) {
    // This descriptor stays open until the wait has returned, so the wait can't depend on the file
    // being closed; eight writes of 8 bytes, 100 ms apart, make the 64 bytes.
    const int fd = open(home_.File(".pulse-cookie").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::thread writer([&] {
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(100ms);
            ASSERT_EQ(write(fd, "01234567", 8), 8);
        }
    });
    EXPECT_TRUE(hvpacook::wait_for_cookie(dir_fd_, ".pulse-cookie", 20s));
    writer.join();
    close(fd);
    EXPECT_EQ(read_text(home_.File(".pulse-cookie")).size(), 64u);
}

// The tool's own wait has no limit: a cookie that comes late, after more
// than one fall-back poll, is still taken.
TEST_F(WaitFolder, WithoutALimitALateCookieIsStillTaken) {
    std::thread writer([&] {
        std::this_thread::sleep_for(1500ms);
        write_text(home_.File(".pulse-cookie"), "late");
    });
    EXPECT_TRUE(hvpacook::wait_for_cookie(dir_fd_, ".pulse-cookie", std::nullopt));
    writer.join();
}

TEST_F(WaitFolder, GivesUpAfterItsLimit) { EXPECT_FALSE(hvpacook::wait_for_cookie(dir_fd_, ".pulse-cookie", 300ms)); }

TEST_F(WaitFolder, MarkIsRemovedOnlyWhenItComesInTime) {
    write_text(home_.File(".PULSE_ZOMBIE"), "");
    EXPECT_TRUE(hvpacook::remove_mark_when_seen(dir_fd_, ".PULSE_ZOMBIE", 1, 10ms));
    EXPECT_FALSE(file_exists(home_.File(".PULSE_ZOMBIE")));
    // The first call deleted the mark, so this one finds nothing and has to report failure.
    EXPECT_FALSE(hvpacook::remove_mark_when_seen(dir_fd_, ".PULSE_ZOMBIE", 5, 10ms));
}

}  // namespace
