// Runs main-window code inside a sandbox (its private network, data folder
// and system bus) in a child with its own QApplication, offscreen unless
// `env` names another platform.
#pragma once

#include "client_sandbox.h"
#include "clientlib/qt/locator.h"
#include "console/core/console_files.h"
#include "console/core/console_routines.h"
#include "console/core/console_settings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace console_test {

inline int RunWindow(const hvtest::Sandbox& box, const std::function<void()>& work,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> with_platform{"QT_QPA_PLATFORM=offscreen"};
    with_platform.insert(with_platform.end(), env.begin(), env.end());
    return hvtest::run_client<QApplication>(box, work, with_platform);
}

// Writes "HvConsole.xml" with a range scan of the devices' 10.99.0.0/24,
// inside the sandbox (the window's data folder is made first).
inline void SaveScanOfDeviceNetwork() {
    mkdir("/var/opt", 0755);
    mkdir("/var/opt/halvermoot", 0700);
    HvConsoleSettings stored;
    stored.SearchMethod = kSearchRanges;
    stored.FirstIpAddress1 = "10.99.0.1";
    stored.Netmask1 = 24;
    ASSERT_TRUE(SaveConsoleFile(DataFilePath(kConsoleSettingsFile), kConsoleSettingsRoot, stored));
}

}  // namespace console_test
