// Runs a piece of a test in a forked child, as a second program would: the
// child's answer is its exit status (0 for success).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

inline int run_in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
