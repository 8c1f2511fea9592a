// Outside programs run with an argument vector: what is passed arrives
// unchanged, and the program sees none of the caller's descriptors.
#include "sys/run_program.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {

TEST(RunProgram, ArgumentsArriveAsGivenWithoutAShell) {
    TempDir dir;
    const std::string out = dir.File("args");
    const std::vector<std::string> args = {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out,
                                           "$(touch " + dir.File("pwned") + ")", "a b", "-o", ";id"};
    ASSERT_EQ(run_program("/bin/sh", args), 0);
    EXPECT_EQ(read_text(out), "$(touch " + dir.File("pwned") + ")\na b\n-o\n;id\n");
    EXPECT_FALSE(file_exists(dir.File("pwned")));
}

TEST(RunProgram, ExitStatusSignalAndMissingProgram) {
    EXPECT_EQ(run_program("/bin/sh", {"-c", "exit 32"}), 32);
    EXPECT_EQ(run_program("/bin/sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
    EXPECT_EQ(run_program("/no/such/program", {}), -1);
}

TEST(RunProgram, CallersDescriptorsStayClosed) {
    int fd = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(fd, 3);
    std::string check = "[ -e /proc/self/fd/" + std::to_string(fd) + " ]";
    EXPECT_EQ(run_program("/bin/sh", {"-c", check}), 1);
    close(fd);
}

}  // namespace
