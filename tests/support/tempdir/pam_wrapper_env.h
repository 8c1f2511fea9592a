// The environment that runs a program under pam_wrapper with the PAM service
// files of `service_dir` in place of the host's.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

// What a program that is not instrumented needs to load pam_wrapper and
// instrumented modules: the sanitizer runtime cannot be first in the list
// and cannot follow deep-bound symbols; pam_wrapper 1.1.4 reads the
// deep-binding switch under uid_wrapper's name.
inline std::vector<std::string> pam_wrapper_sanitizer_environment() {
    return {
        "PAM_WRAPPER_DISABLE_DEEPBIND=1",
        "UID_WRAPPER_DISABLE_DEEPBIND=1",
        "ASAN_OPTIONS=verify_asan_link_order=0",
    };
}

inline std::vector<std::string> pam_wrapper_environment(const std::string& wrapper_library,
                                                        const std::string& service_dir) {
    std::vector<std::string> environment = {
        "LD_PRELOAD=" + wrapper_library,
        "PAM_WRAPPER=1",
        "PAM_WRAPPER_SERVICE_DIR=" + service_dir,
    };
    for (std::string& entry : pam_wrapper_sanitizer_environment()) environment.push_back(std::move(entry));
    return environment;
}

// Runs `argv` (the program first) in that environment and waits for it: its
// exit status, -1 when it did not exit normally. With `output`, its standard
// output and error go to that file.
inline int run_under_pam_wrapper(const std::string& wrapper_library, const std::string& service_dir,
                                 std::vector<std::string> argv, const std::string& output = "") {
    std::vector<std::string> environment = pam_wrapper_environment(wrapper_library, service_dir);
    std::vector<char*> envp, args;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!output.empty()) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
