// Runs an outside program with an argument vector, never through a shell, so
// that no argument can change what runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// Starts `path` with argv[0] = path followed by `args`, without the caller's
// descriptors beyond standard input, output and error, and waits for it.
// Answers its exit status, 128 + the signal that ended it, or -1 when it
// could not be started. The caller must not reap children with waitpid(-1).
int run_program(const std::string& path, const std::vector<std::string>& args);

// The same, with `fd` handed to the program as its descriptor 3 (so that an
// argument "/proc/self/fd/3" names exactly the file the caller opened).
int run_program_with_fd(const std::string& path, const std::vector<std::string>& args, int fd);

// The program `file` in the running program's own folder when it is there
// and may be run (so the build tree runs its own), else `installed`.
std::string program_beside_self(const std::string& file, const std::string& installed);

// Starts the program as run_program does but does not wait for it; with
// `stdout_fd` >= 0 that descriptor becomes its standard output. Its id, or
// -1 when it could not be started.
pid_t start_program(const std::string& path, const std::vector<std::string>& args, int stdout_fd = -1);

// How a started program ended: its exit status, or the signal that ended it.
struct ProgramEnd {
    bool signaled = false;
    int status = -1;  // -1: the child could not be waited for
};
ProgramEnd wait_program(pid_t child);

// Why a bounded program run ended before the program did.
enum class ProgramCut { kNone, kTimedOut, kCancelled };

struct BoundedRun {
    int status = -1;  // as run_program answers
    ProgramCut cut = ProgramCut::kNone;
};

// The same as run_program, with the program in a process group of its own:
// when it has not ended within `limit`, or `cancel` turns true while it runs,
// the whole group (the program and what it started) is killed and reaped, so
// a hanging program never holds its caller.
BoundedRun run_program_bounded(const std::string& path, const std::vector<std::string>& args,
                               std::chrono::milliseconds limit, const std::atomic<bool>& cancel);
