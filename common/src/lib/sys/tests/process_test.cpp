/*
 * Checks PID files and their lock, the process title, and the critical section and sleep helpers.
 * The PID file tests work on one path in a temporary directory and use real process ids: this
 * process, its parent, and a child that has already ended. Forked children report through their
 * exit status, since a failed expectation in a child would not reach the parent's test result. The
 * title test builds its own argument block, so the real command line is left alone.
 */
#include "sys/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sys/sync.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

class PidFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }

    void WriteFile(const std::string& text) { write_text(path_, text); }
    std::string ReadFile() { return read_text(path_); }

    // A process id that no longer exists.
    static pid_t DeadPid() {
        // The child exits at once, and waitpid then reaps it. Without the wait it would stay a
        // zombie, whose id still counts as existing.
        pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }

    TempDir dir_;
    // Must stay below dir_: members are initialised in order of declaration, and this one calls
    // dir_.File().
    const std::string path_ = dir_.File("hvltsd");
};

TEST_F(PidFileTest, WriteThenReadGivesOwnId) {
    // The path is passed as an argument to a "%s" format, so a percent sign in it is not read as a
    // directive.
    ASSERT_TRUE(write_pid_file("%s", path_.c_str()));
    EXPECT_EQ(ReadFile(), std::to_string(getpid()) + "\n");
    EXPECT_EQ(read_running_pid("%s", path_.c_str()), getpid());
}

TEST_F(PidFileTest, ReadRunningPidTable) {
    struct Case {
        std::string content;
        bool create;
        int expected;
    };
    pid_t dead = DeadPid();
    // No file, an empty file, text that is no number, a dead id and a negative id must all give 0.
    // A negative number matters because kill would take it for a process group. The parent's id
    // stands for a live process other than this one.
    const Case cases[] = {
        {"", false, 0},         {"", true, 0},
        {"garbage\n", true, 0}, {std::to_string(dead) + "\n", true, 0},
        {"-5\n", true, 0},      {std::to_string(getppid()) + "\n", true, getppid()},
    };
    for (const Case& c : cases) {
        // Clears what the previous row wrote, so a row with create off really meets a missing
        // file.
        fs::remove(path_);
        if (c.create) WriteFile(c.content);
        EXPECT_EQ(read_running_pid("%s", path_.c_str()), c.expected) << "content: " << c.content;
    }
}

TEST_F(PidFileTest, RemoveLeavesAnotherProcessesFile) {
    // Process 1 is not this test, so the file names another owner and has to survive the removal.
    WriteFile("1\n");
    remove_pid_file(path_.c_str());
    EXPECT_TRUE(fs::exists(path_));
    ASSERT_TRUE(write_pid_file("%s", path_.c_str()));
    remove_pid_file(path_.c_str());
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(PidFileTest, WriteRefusesSymlink) {
    std::string target = dir_.File("target");
    WriteFile("");
    fs::remove(path_);
    // The link dangles. A write that followed it would create target, so target's absence below
    // shows that nothing was written through the link.
    fs::create_symlink(target, path_);
    EXPECT_FALSE(write_pid_file("%s", path_.c_str()));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(PidFileTest, LockSerialisesTwoStarters) {
    PidFileLock lock(path_.c_str(), 1000);
    ASSERT_TRUE(lock.Held());
    pid_t child = fork();
    if (child == 0) {
        PidFileLock second(path_.c_str(), 100);
        // The status tells three outcomes apart: 1 if the lock was granted, 0 if it was refused as
        // contended, 2 if it failed for another reason. _exit also skips the destructor of the
        // child's inherited copy of lock.
        _exit(second.Held() ? 1 : second.Contended() ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_NE(WEXITSTATUS(status), 1) << "a second lock was granted while the first was held";
    EXPECT_NE(WEXITSTATUS(status), 2) << "a lock kept by another holder must count as contended";
    lock.Release();
    PidFileLock third(path_.c_str(), 100);
    EXPECT_TRUE(third.Held());
    EXPECT_FALSE(third.Contended());
}

TEST(ProcessTitle, TitleIsWrittenOverArgumentsAndCut) {
    struct Case {
        std::string arg0;
        std::string arg1;
        std::string expected;
    };
    const Case cases[] = {
        {"/a/long/program/name/for/the/title", "x", "Halvermoot Terminal Server"},
        {"/short", "", "Halver"},               // area of 7 bytes: cut to 6
        {"/p", "argument-1", "Halvermoot Te"},  // two contiguous strings: 14 bytes
    };
    const std::string beyond = std::string("HOME=/root") + '\0';  // what follows the arguments, as the environment does
    for (const Case& c : cases) {
        // Contiguous argument strings as the kernel lays them out.
        std::string area = c.arg0 + '\0' + (c.arg1.empty() ? "" : c.arg1 + '\0');
        std::string block = area + beyond;
        std::vector<char*> argv{block.data()};
        // The second argument starts just past the first one's terminator: for "/p" that is offset
        // 3. Both pointers lie in the same buffer, which makes the two strings one area of 3 + 11
        // = 14 bytes, room for 13 characters and a terminator.
        if (!c.arg1.empty()) argv.push_back(block.data() + c.arg0.size() + 1);
        argv.push_back(nullptr);
        // The title is written into the kept vector, so this has to come before set_process_title.
        keep_argv(argv.data());
        set_process_title("%s", "Halvermoot Terminal Server");
        EXPECT_EQ(std::string(block.data()), c.expected) << c.arg0;
        // The rest of the area is cleared, and nothing after it is touched.
        EXPECT_EQ(block.substr(c.expected.size(), area.size() - c.expected.size()),
                  std::string(area.size() - c.expected.size(), '\0'))
            << c.arg0;
        EXPECT_EQ(block.substr(area.size()), beyond) << c.arg0;
    }
    // The vectors and blocks kept in the loop are gone by now, so the kept pointer is cleared
    // before the next call.
    keep_argv(nullptr);
    set_process_title("ignored");  // no kept vector: nothing happens
}

TEST(Sync, CriticalSectionExcludesAndSleepWaits) {
    CriticalSection cs;
    ASSERT_TRUE(critical_section_init(&cs));
    ASSERT_EQ(critical_section_enter(&cs), 0);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        critical_section_enter(&cs);
        entered = true;
        critical_section_leave(&cs);
    });
    // Gives the other thread time to reach the section and block there while this thread still
    // holds it.
    sleep_ms(100);
    EXPECT_FALSE(entered) << "a second thread entered while the section was held";
    EXPECT_TRUE(critical_section_leave(&cs));
    other.join();
    EXPECT_TRUE(entered);

    EXPECT_EQ(critical_section_enter(nullptr), -1);
    EXPECT_FALSE(critical_section_leave(nullptr));

    // A sleep lasts at least as long as asked (no upper bound: the machine may be busy).
    const auto before = std::chrono::steady_clock::now();
    sleep_ms(150);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
}

// A PID file naming the asking process itself (a start that reuses the id of
// the process that wrote it, as in a fresh PID namespace) names no other instance.
TEST_F(PidFileTest, OwnIdIsNotAnotherInstance) {
    // read_running_pid reports this same id as running, as WriteThenReadGivesOwnId shows; the
    // variant tested here leaves the caller out and gives 0.
    WriteFile(std::to_string(getpid()) + "\n");
    EXPECT_EQ(read_other_running_pid("%s", path_.c_str()), 0);
    WriteFile(std::to_string(getppid()) + "\n");
    EXPECT_EQ(read_other_running_pid("%s", path_.c_str()), getppid());
}

}  // namespace
