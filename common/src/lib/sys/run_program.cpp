#include "sys/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <cerrno>

extern char** environ;

namespace {

constexpr int kPassedFd = 3;

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args, int passed_fd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The daemon's sockets and files are none of the program's business.
    if (passed_fd >= 0) posix_spawn_file_actions_adddup2(&actions, passed_fd, kPassedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, passed_fd >= 0 ? kPassedFd + 1 : kPassedFd);
    // Nor are its signal settings: a program left with SIGPIPE ignored or
    // signals blocked behaves unlike the same program run from a shell.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    int failed = posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

int run_program(const std::string& path, const std::vector<std::string>& args) {
    return spawn_and_wait(path, args, -1);
}

int run_program_with_fd(const std::string& path, const std::vector<std::string>& args, int fd) {
    // A dup2 onto the same number would keep close-on-exec: move it away first.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, kPassedFd + 1);
    if (moved < 0) return -1;
    int status = spawn_and_wait(path, args, moved);
    close(moved);
    return status;
}
