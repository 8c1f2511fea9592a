// Failed automatic log-in checks across link processes: the delay they earn,
// what a success clears, when counts expire, and the state file's hardening.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "link/session/autologin_failures.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(AutologinFailureDelay, DoublesFromTheBaseUpToTheMaximum) {
    struct Case {
        unsigned failures;
        std::chrono::seconds base, max, expected;
    };
    // The delay is base × 2^(failures - 1), cut at the maximum: 5 failures give 16 s, and 6 would
    // give 32 s and so give 30 s. 60000 failures would shift a doubling out of any integer, so the
    // cap has to hold there as well.
    const Case cases[] = {
        {0, 1s, 30s, 0s},  {1, 1s, 30s, 1s},  {2, 1s, 30s, 2s},      {3, 1s, 30s, 4s},
        {5, 1s, 30s, 16s}, {6, 1s, 30s, 30s}, {60000, 1s, 30s, 30s}, {2, 5s, 5s, 5s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutologinFailureDelay(c.failures, {c.base, c.max}), c.expected)
            << c.failures << " failures, base " << c.base.count() << ", max " << c.max.count();
    }
}

class AutologinThrottleTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir_.File("state"); }

    // One check as a link makes it: the delay it waited, then its result recorded.
    std::chrono::milliseconds Check(const std::string& station, uint32_t address, bool accepted) {
        // A new file object and throttle for each check act like a new link process: counts
        // survive only through the state file.
        AutologinFailureFile file(Folder(), [this] { return now_; });
        std::chrono::milliseconds waited{0};
        // Stands in for the sleep. It notes the delay and returns true, which lets the check go
        // ahead; if it is not called, the delay stays 0.
        AutologinThrottle throttle(file, {1s, 30s}, [&](std::chrono::milliseconds delay) {
            waited = delay;
            return true;
        });
        EXPECT_TRUE(throttle.WaitBeforeCheck(station, address));
        throttle.Record(station, address, accepted);
        return waited;
    }

    TempDir dir_;
    // The file objects read this through a lambda, so a test moves time on by adding to it.
    time_t now_ = 1'700'000'000;
};

TEST_F(AutologinThrottleTest, FailuresOfAStationOrAnAddressDelayTheNextCheck) {
    EXPECT_EQ(Check("P-1", 0x0100007F, false), 0ms);
    // Station and address each count 1 here, and the delay is 1 s, not 2 s: the larger count
    // decides, not the sum.
    EXPECT_EQ(Check("P-1", 0x0100007F, false), 1s);
    EXPECT_EQ(Check("P-1", 0x0100007F, false), 2s);
    // Another station from the same address, and the same station from elsewhere.
    EXPECT_EQ(Check("P-2", 0x0100007F, false), 4s) << "the address has 3 failures";
    EXPECT_EQ(Check("P-1", 0x0200007F, false), 4s) << "the station has 3 failures";
    // A success clears the station, not the address that guessed.
    EXPECT_EQ(Check("P-1", 0x0300007F, true), 8s);
    // The success before this still waited for the station's four failures. It cleared them, and
    // this address has none of its own.
    EXPECT_EQ(Check("P-1", 0x0300007F, true), 0s);
    EXPECT_EQ(Check("P-3", 0x0100007F, false), 8s) << "the address has 4 failures";
    // Counts are forgotten a while after their last failure.
    now_ += AutologinFailureFile::kMemorySeconds + 1;
    EXPECT_EQ(Check("P-3", 0x0100007F, false), 0s);
}

TEST_F(AutologinThrottleTest, AStoppedWaitRunsNoCheck) {
    // This failure earns the next check a delay; without one there would be no wait to stop.
    Check("P-1", 1, false);
    AutologinFailureFile file(Folder(), [this] { return now_; });
    AutologinThrottle throttle(file, {1s, 30s}, [](std::chrono::milliseconds) { return false; });
    EXPECT_FALSE(throttle.WaitBeforeCheck("P-1", 1));
}

TEST_F(AutologinThrottleTest, LinkProcessesCountTogether) {
    constexpr int kLinks = 6, kFailuresEach = 10;
    std::vector<pid_t> links;
    for (int i = 0; i < kLinks; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Made after the fork, so the processes share nothing but the state file.
            AutologinFailureFile file(Folder(), [this] { return now_; });
            for (int j = 0; j < kFailuresEach; ++j) file.Record("P-" + std::to_string(i), 7, false);
            // Ends the child without the parent's exit handlers and keeps it from running on into
            // the rest of the test.
            _exit(0);
        }
        links.push_back(pid);
    }
    for (pid_t pid : links) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    AutologinFailureFile file(Folder(), [this] { return now_; });
    // Address 7 collects 6 × 10 = 60 failures, while "P-none" has none. The next line turns this
    // round: the unused address 8 leaves only the 10 of "P-0".
    EXPECT_EQ(file.Read("P-none", 7, 10).failures, unsigned{kLinks * kFailuresEach}) << "no update was lost";
    EXPECT_EQ(file.Read("P-0", 8, 10).failures, unsigned{kFailuresEach});
}

TEST_F(AutologinThrottleTest, StateFileIsRootOnlyAndBadContentIsIgnored) {
    Check("P-1", 1, false);
    struct stat folder {
    }, state{};
    ASSERT_EQ(stat(Folder().c_str(), &folder), 0);
    ASSERT_EQ(stat((Folder() + "/failures").c_str(), &state), 0);
    // The mask 07777 includes the set-id and sticky bits, so one of those would fail the test too.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(state.st_mode & 07777, 0600u);

    write_text(Folder() + "/failures", "s P-1 x 1\nrubbish\ns P-2 3 99999999999\na\n\x01\x02");
    // The valid failure recorded at the start was overwritten with the file, so a delay of 0 means
    // that none of the new lines counted.
    EXPECT_EQ(Check("P-1", 1, false), 0ms) << "malformed lines count nothing";
    EXPECT_EQ(Check("P-1", 1, false), 1s) << "and the file was written afresh";
}

TEST_F(AutologinThrottleTest, ALinkInPlaceOfTheStateFileIsNotFollowed) {
    // The folder is made by hand so that the link is in place before the first failure is
    // recorded.
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    const std::string target = dir_.File("elsewhere");
    write_text(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (Folder() + "/failures").c_str()), 0);
    Check("P-1", 1, false);
    EXPECT_EQ(read_text(target), "keep");
}

}  // namespace
