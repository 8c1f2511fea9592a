// Runs main-window code inside a sandbox: a child joins the sandbox's
// namespaces (its private network, data folder and system bus), makes its
// own QApplication and runs the test's code there; the child's failed
// expectations make its exit status non-zero.
#pragma once

#include "sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace console_test {

using namespace std::chrono_literals;

// `env` holds "NAME=value" pairs set in the child first ("NAME=" unsets);
// the platform is offscreen unless `env` names another.
inline int RunWindow(const hvtest::Sandbox& box, const std::function<void()>& work,
                     const std::vector<std::string>& env = {}, std::chrono::seconds timeout = 120s) {
    const pid_t child = box.Fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const std::string& pair : env) {
            const std::size_t equals = pair.find('=');
            const std::string name = pair.substr(0, equals);
            const std::string value = pair.substr(equals + 1);
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        int argc = 1;
        char name[] = "hv-console";
        char* argv[] = {name, nullptr};
        {
            QApplication app(argc, argv);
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

// Runs the event loop until `condition` holds or `timeout_ms` passed.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeout_ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace console_test
