// Runs a measurement beside the bus stand-in: the stand-in with `sessions`
// sessions in a private sandbox, `measure` in a child on its system bus.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>

#include "sandbox.h"

inline int RunBesideStandin(unsigned sessions, const std::function<int()>& measure) {
    using namespace std::chrono_literals;
    hvtest::Sandbox box;
    hvtest::Process standin =
        box.Spawn({hvtest::Binary("hv-bus-standin"), "-", "--sessions", std::to_string(sessions)});
    if (!hvtest::wait_until([&] { return standin.Stdout().find("ready") != std::string::npos; }, 20s)) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", standin.Stderr().c_str());
        return 1;
    }
    const pid_t child = box.Fork();
    if (child == 0) {
        std::fflush(stdout);
        const int result = measure();
        std::fflush(stdout);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 1;
    standin.Signal(SIGTERM);
    standin.Wait(10s);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
