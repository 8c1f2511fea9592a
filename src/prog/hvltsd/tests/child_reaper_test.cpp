#include "child_reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

class ChildReaperTest : public ::testing::Test {
protected:
    void TearDown() override { signal(SIGCHLD, SIG_DFL); }

    bool WaitForExits(size_t count) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (exited_.size() >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    LinkProcessRegistry registry_;
    std::mutex mutex_;
    std::set<pid_t> exited_;
    ChildReaper reaper_{registry_, [this](pid_t pid, int) {
                            std::lock_guard lock(mutex_);
                            exited_.insert(pid);
                        }};
};

// Exits that arrive together raise fewer signals than children; every
// registered child must still be reaped.
TEST_F(ChildReaperTest, BurstOfExitsIsReapedCompletely) {
    reaper_.Start();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::set<pid_t> children;
    for (int i = 0; i < 20; ++i) {
        pid_t child = fork();
        if (child == 0) {
            char byte;
            close(go[1]);
            ssize_t ignored = read(go[0], &byte, 1);  // all end at the same moment
            (void)ignored;
            _exit(0);
        }
        registry_.Add(child);
        children.insert(child);
    }
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(WaitForExits(children.size()));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(exited_, children);
    EXPECT_TRUE(registry_.Snapshot().empty());
}

// A child that is not a link process keeps its exit status for whoever
// started it (the mount tools, the shutdown tool).
TEST_F(ChildReaperTest, UnregisteredChildIsLeftToItsStarter) {
    reaper_.Start();
    pid_t link = fork();
    if (link == 0) _exit(0);
    registry_.Add(link);
    pid_t tool = fork();
    if (tool == 0) _exit(3);
    ASSERT_TRUE(WaitForExits(1));
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(ChildReaperTest, RunningChildIsNotReported) {
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    registry_.Add(child);
    EXPECT_EQ(reaper_.ReapNow(), 0);
    kill(child, SIGKILL);
    for (int i = 0; i < 200 && reaper_.ReapNow() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(mutex_);
    EXPECT_EQ(exited_.count(child), 1u);
}

// A link process that ends before its starter has recorded it must still be
// reaped: the start and the record happen under the registry's lock.
TEST_F(ChildReaperTest, ChildEndingAtOnceIsReapedWhenStartedThroughTheRegistry) {
    reaper_.Start();
    std::set<pid_t> children;
    for (int i = 0; i < 20; ++i) {
        pid_t child = registry_.AddStarted([] {
            pid_t pid = fork();
            if (pid == 0) _exit(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the exit is in before the record
            return pid;
        });
        ASSERT_GT(child, 0);
        children.insert(child);
    }
    ASSERT_TRUE(WaitForExits(children.size()));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(exited_, children);
}

// The exit handler forgets the ended link in its session; until it returns
// the id must stay the zombie's, never free for the kernel to give to a
// process that a stop of that session would then signal.
TEST_F(ChildReaperTest, EndedChildKeepsItsIdUntilTheHandlerHasRun) {
    struct Seen {
        bool still_a_zombie = false;
        int status = -1;
    };
    Seen seen;
    ChildReaper reaper(registry_, [&seen](pid_t pid, int status) {
        siginfo_t info{};
        seen.still_a_zombie =
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        seen.status = status;
    });
    pid_t child = fork();
    if (child == 0) _exit(3);
    registry_.Add(child);
    for (int i = 0; i < 500 && reaper.ReapNow() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    EXPECT_TRUE(seen.still_a_zombie) << "the child was reaped before its session let go of it";
    ASSERT_TRUE(WIFEXITED(seen.status));
    EXPECT_EQ(WEXITSTATUS(seen.status), 3);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "the child is reaped once the handler returns";
    EXPECT_FALSE(registry_.Contains(child));
}

}  // namespace
