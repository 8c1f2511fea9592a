// Runs client code of a test inside a sandbox, where the system bus is the
// sandbox's private one with the project's policy: a child joins the
// sandbox's namespaces, makes its own QCoreApplication (so each test gets a
// fresh connection to its own bus) and runs the test's code there. The
// child's failed expectations make its exit status non-zero.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sandbox.h"

namespace hvtest {

// `env` holds "NAME=value" pairs set in the child before `work` runs;
// "NAME=" unsets NAME. `App` is the child's application object (a
// QApplication for widget code).
template <typename App = QCoreApplication>
inline int run_client(const Sandbox& box, const std::function<void()>& work, const std::vector<std::string>& env = {},
                      std::chrono::seconds timeout = 120s) {
    const pid_t child = box.Fork();
    if (child == 0) {
        for (const std::string& pair : env) {
            const size_t equals = pair.find('=');
            const std::string name = pair.substr(0, equals);
            const std::string value = pair.substr(equals + 1);
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        int argc = 1;
        char name[] = "client";
        char* argv[] = {name, nullptr};
        {
            App app(argc, argv);
            work();
        }
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    if (child < 0) return -1;
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the event loop until `condition` holds or `timeout` passed.
inline bool process_events_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Waits until `process` printed "ready".
inline bool wait_ready(Process& process, std::chrono::milliseconds timeout = 20s) {
    return wait_until([&] { return process.Stdout().find("ready") != std::string::npos; }, timeout);
}

}  // namespace hvtest
