/*
 * Builds every run on one spawn helper that sets up descriptors, signal state and, on request, a
 * process group before the program starts. The plain runs block in waitpid, start_program leaves
 * the waiting to wait_program, and the bounded run polls so that it can also watch a deadline and
 * a cancel flag. A child's id stays valid until it is reaped, so each started program must be
 * waited for exactly once.
 */
#include "sys/run_program.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace {

constexpr int kPassedFd = 3;

// An end, a cancel or a time-out is noticed up to about this much late.
constexpr std::chrono::milliseconds kBoundedPoll{10};

// Starts the program; its id or -1.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, int passed_fd, bool own_group,
            int stdout_fd = -1) {
    // The vector borrows the strings' storage, so path and args must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The daemon's sockets and files are none of the program's business.
    if (passed_fd >= 0) posix_spawn_file_actions_adddup2(&actions, passed_fd, kPassedFd);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    // File actions run in the order they were added: the duplications must come before this close,
    // which would otherwise take their source descriptors away. With a passed descriptor closing
    // starts at 4, otherwise at 3.
    posix_spawn_file_actions_addclosefrom_np(&actions, passed_fd >= 0 ? kPassedFd + 1 : kPassedFd);
    // Nor are its signal settings: a program left with SIGPIPE ignored or
    // signals blocked behaves unlike the same program run from a shell.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        // Its own process group, so that a time-out ends whatever it started too.
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child's own id the group id, which the kill of -child in
        // run_program_bounded relies on.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // The signal sets and the group take effect only through these flags.
    posix_spawnattr_setflags(&attributes, flags);
    pid_t child = -1;
    int failed = posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

int status_of(int status) {
    // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int wait_status(pid_t child, int* status) {
    while (waitpid(child, status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args, int passed_fd) {
    pid_t child = spawn(path, args, passed_fd, false);
    if (child < 0) return -1;
    int status = 0;
    if (wait_status(child, &status) != 0) return -1;
    return status_of(status);
}

}  // namespace

int run_program(const std::string& path, const std::vector<std::string>& args) {
    return spawn_and_wait(path, args, -1);
}

pid_t start_program(const std::string& path, const std::vector<std::string>& args, int stdout_fd) {
    return spawn(path, args, -1, false, stdout_fd);
}

ProgramEnd wait_program(pid_t child) {
    ProgramEnd end;
    int status = 0;
    // A negative id from a failed start_program may be passed straight in and gives status -1.
    if (child < 0 || wait_status(child, &status) != 0) return end;
    if (WIFSIGNALED(status)) {
        end.signaled = true;
        end.status = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

int run_program_with_fd(const std::string& path, const std::vector<std::string>& args, int fd) {
    // A dup2 onto the same number would keep close-on-exec: move it away first.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, kPassedFd + 1);
    // The copy has number 4 or higher, so the dup2 onto 3 is a real duplication, and the child's
    // copy at the old number is closed with the rest.
    if (moved < 0) return -1;
    int status = spawn_and_wait(path, args, moved);
    close(moved);
    return status;
}

BoundedRun run_program_bounded(const std::string& path, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, const std::atomic<bool>& cancel) {
    BoundedRun run;
    pid_t child = spawn(path, args, -1, true);
    if (child < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        // Tested before cancel and deadline, so a program that has already ended reports its own
        // status and no cut.
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return run;
        // When both apply, cancellation wins over the time-out.
        if (cancel.load()) {
            run.cut = ProgramCut::kCancelled;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            run.cut = ProgramCut::kTimedOut;
        }
        if (run.cut != ProgramCut::kNone) {
            // The child has not been reaped yet, so its id cannot have passed to another process.
            kill(-child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kBoundedPoll);
    }
    // After a cut this is normally 137; run.cut tells why the program was killed.
    run.status = status_of(status);
    return run;
}

std::string program_beside_self(const std::string& file, const std::string& installed) {
    char own[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
    if (length > 0) {
        const std::string path(own, static_cast<size_t>(length));
        // Keeps the slash: "/opt/x/daemon" with file "tool" gives "/opt/x/tool".
        const std::string beside = path.substr(0, path.rfind('/') + 1) + file;
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return installed;
}
