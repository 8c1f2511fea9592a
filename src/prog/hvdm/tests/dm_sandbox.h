// Test fixture: hvdm in a private sandbox, with display modules placed in its
// "/usr/lib/sdm" and helpers to call the bus interface from inside.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "daemon_start.h"
#include "sandbox.h"

namespace hvdm_test {

using namespace hvtest;

constexpr uid_t kNobody = 65534;

// The answer of one bus call made with dbus-send inside the sandbox.
struct CallResult {
    int status = -1;
    std::string out;  // --print-reply=literal
    std::string err;
    bool Ok() const { return status == 0; }
};

class DmSandboxTest : public ::testing::Test {
protected:
    // Copies a built module into the sandbox as "/usr/lib/sdm/module_<name>.so".
    void InstallModule(const std::string& built_file, const std::string& name);
    void InstallModuleAt(const std::string& built_file, const std::string& inside_path);
    void WriteFile(const std::string& inside, const std::string& text);
    std::string ReadFile(const std::string& inside) const;
    bool Exists(const std::string& inside) const;

    // Starts `hvdm x` (foreground) and waits until it serves its name.
    Process StartDaemon();
    int DaemonPid() const;

    // Starts the signal watcher and waits until it is subscribed.
    void WatchSignals();
    // Waits for the line "<member> <display-id>" from the watcher.
    bool SawSignal(const std::string& member, const std::string& display_id, std::chrono::milliseconds timeout = 10s);
    // How many such lines the watcher has printed so far.
    int SignalCount(const std::string& member, const std::string& display_id);

    CallResult Call(const std::string& member, const std::vector<std::string>& strings,
                    const SpawnOptions& options = {});
    // StartDisplay with four strings; the display id or nullopt.
    std::optional<std::string> StartDisplay(const std::string& device, const std::string& mode);
    CallResult StopDisplay(const std::string& display_id);

    // Pids of the sandbox's processes that have `parent` as parent.
    std::vector<int> ChildrenOf(int parent) const;
    bool ProcessExists(int pid) const;
    // Names of all processes in the sandbox.
    std::vector<std::string> ProcessNames() const;
    bool Logged(const std::string& message, int severity);

    Sandbox box_;
    std::optional<Process> watcher_;
};

}  // namespace hvdm_test
