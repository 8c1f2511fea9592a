// Outside programs run with an argument vector: what is passed arrives
// unchanged, and the program sees none of the caller's descriptors.
#include "sys/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "process_group.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(RunProgram, ArgumentsArriveAsGivenWithoutAShell) {
    TempDir dir;
    const std::string out = dir.File("args");
    const std::vector<std::string> args = {
        "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "$(touch " + dir.File("pwned") + ")", "a b", "-o", ";id"};
    ASSERT_EQ(run_program("/bin/sh", args), 0);
    EXPECT_EQ(read_text(out), "$(touch " + dir.File("pwned") + ")\na b\n-o\n;id\n");
    EXPECT_FALSE(file_exists(dir.File("pwned")));
}

TEST(RunProgram, ExitStatusSignalAndMissingProgram) {
    EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 32"}), 32);
    EXPECT_EQ(run_program("/bin/sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
    EXPECT_EQ(run_program("/no/such/program", {}), -1);
}

// A started program's output comes through the caller's pipe, and its end
// tells a signal from an exit status of the same number.
TEST(RunProgram, StartedProgramWritesToThePipeAndEndsAsItDid) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = start_program("/bin/sh", {"-c", "echo one; echo two"}, fds[1]);
    close(fds[1]);
    ASSERT_GT(child, 0);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(fds[0]);
    EXPECT_EQ(out, "one\ntwo\n");
    const ProgramEnd done = wait_program(child);
    EXPECT_FALSE(done.signaled);
    EXPECT_EQ(done.status, 0);

    const ProgramEnd killed = wait_program(start_program("/bin/sh", {"-c", "kill -TERM $$"}));
    EXPECT_TRUE(killed.signaled);
    EXPECT_EQ(killed.status, SIGTERM);
    const ProgramEnd exited = wait_program(start_program("/bin/sh", {"-c", "exit 15"}));
    EXPECT_FALSE(exited.signaled);
    EXPECT_EQ(exited.status, 15);
    EXPECT_EQ(start_program("/no/such/program", {}), -1);
}

TEST(RunProgram, CallersDescriptorsStayClosed) {
    int fd = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(fd, 3);
    std::string check = "[ -e /proc/self/fd/" + std::to_string(fd) + " ]";
    EXPECT_EQ(run_program("/bin/sh", {"-c", check}), 1);
    close(fd);
}

// The daemon ignores SIGPIPE and blocks signals on its threads; a program
// it runs must still die of a signal sent to it, as it would from a shell.
TEST(RunProgram, ProgramStartsWithDefaultSignalsAndEmptyMask) {
    struct Case {
        const char* name;
        bool ignore;  // ignore the signal in the caller, else block it
        int signal;
        const char* check;
    };
    const Case cases[] = {
        {"ignored SIGPIPE", true, SIGPIPE, "kill -PIPE $$; exit 0"},
        {"blocked SIGUSR1", false, SIGUSR1, "kill -USR1 $$; exit 0"},
    };
    for (const Case& c : cases) {
        struct sigaction old_action {};
        sigset_t old_mask;
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, c.signal);
        if (c.ignore) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ASSERT_EQ(sigaction(c.signal, &ignore, &old_action), 0);
        } else {
            ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
        }
        const int status = run_program("/bin/sh", {"-c", c.check});
        if (c.ignore) {
            sigaction(c.signal, &old_action, nullptr);
        } else {
            pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        }
        EXPECT_EQ(status, 128 + c.signal) << c.name;
    }
}

TEST(RunProgram, PassedDescriptorIsTheProgramsThird) {
    TempDir dir;
    const std::string target = dir.File("target");
    std::ofstream(target) << "x";
    // On 3 already, a plain dup2 would leave close-on-exec set: the program
    // must see it all the same. Elsewhere, it arrives on 3 and nothing else does.
    for (int wanted : {3, 70}) {
        if (fcntl(wanted, F_GETFD) >= 0) continue;  // the harness's own descriptor: leave it
        int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (fd != wanted) {
            ASSERT_EQ(dup3(fd, wanted, O_CLOEXEC), wanted);
            close(fd);
        }
        const std::string check = "[ \"$(readlink /proc/self/fd/3)\" = '" + target + "' ] && [ ! -e /proc/self/fd/4 ]";
        EXPECT_EQ(run_program_with_fd("/bin/sh", {"-c", check}, wanted), 0) << "passed from " << wanted;
        close(wanted);
    }
}

TEST(RunProgramBounded, EndsWithTheProgramOrKillsItsWholeGroup) {
    TempDir dir;
    const std::string group_file = dir.File("group");
    // The program starts a child of its own, names its group and waits.
    const std::vector<std::string> hanging = {"-c", "sleep 300 & echo $$ > \"$0\"; wait", group_file};
    std::atomic<bool> cancel{false};

    BoundedRun quick = run_program_bounded("/bin/sh", {"-c", "exit 7"}, 10s, cancel);
    EXPECT_EQ(quick.status, 7);
    EXPECT_EQ(quick.cut, ProgramCut::kNone);
    EXPECT_EQ(run_program_bounded("/no/such/program", {}, 10s, cancel).status, -1);

    // Long enough for the shell to name its group even on a loaded machine.
    BoundedRun timed_out = run_program_bounded("/bin/sh", hanging, 3s, cancel);
    EXPECT_EQ(timed_out.cut, ProgramCut::kTimedOut);
    EXPECT_EQ(timed_out.status, 128 + SIGKILL);
    const std::string group_text = read_text(group_file);
    ASSERT_FALSE(group_text.empty()) << "the program never ran";
    pid_t group = std::stoi(group_text);
    for (int i = 0; i < 500 && process_group_alive(group); ++i) usleep(10000);
    EXPECT_FALSE(process_group_alive(group)) << "the program's child is killed with it";

    std::thread canceller([&] {
        usleep(200000);
        cancel = true;
    });
    BoundedRun cancelled = run_program_bounded("/bin/sh", hanging, 300s, cancel);
    canceller.join();
    EXPECT_EQ(cancelled.cut, ProgramCut::kCancelled);
}

}  // namespace
