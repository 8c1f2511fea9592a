// Runs main-window code inside a sandbox (its private network, data folder
// and system bus) in a child with its own QApplication, offscreen unless
// `env` names another platform.
#pragma once

#include "client_sandbox.h"

#include <QApplication>

#include <string>
#include <vector>

namespace console_test {

inline int RunWindow(const hvtest::Sandbox& box, const std::function<void()>& work,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> with_platform{"QT_QPA_PLATFORM=offscreen"};
    with_platform.insert(with_platform.end(), env.begin(), env.end());
    return hvtest::run_client<QApplication>(box, work, with_platform);
}

}  // namespace console_test
