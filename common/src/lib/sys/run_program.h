// Runs an outside program with an argument vector, never through a shell, so
// that no argument can change what runs.
#pragma once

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
