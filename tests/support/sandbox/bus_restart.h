// Test helper: restarts the private system bus of a sandbox as a restart of
// the host's bus would: the running bus ends, every client loses its
// connection, and a new bus listens on the same socket.
//
//   hvtest::Process bus = hvtest::restart_system_bus(box);
//   ASSERT_TRUE(bus_serves(box)) << bus.Stderr();
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sandbox.h"
#include "sandbox_setup.h"

namespace hvtest {

// The sandbox's pids of the programs whose name is `comm`.
inline std::vector<int> pids_named(const Sandbox& box, const std::string& comm) {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("/proc"))) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (box.ReadFile("/proc/" + pid + "/comm") == comm + "\n") pids.push_back(std::stoi(pid));
    }
    return pids;
}

// Whether a bus answers on the system bus socket.
inline bool bus_serves(Sandbox& box) {
    Process ping = box.Run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
    return ping.Wait(0ms) == 0;
}

// Ends every running bus, waits until it is gone, and starts a new one from
// the sandbox's own bus configuration with `extra_policy` (<policy>
// elements) added at its end, where it takes precedence. Answers the new
// bus once it serves; it runs as long as the process is kept.
inline Process restart_system_bus(Sandbox& box, const std::string& extra_policy = {}) {
    for (int pid : pids_named(box, "dbus-daemon")) box.Run({"kill", "-TERM", std::to_string(pid)});
    wait_until([&] { return pids_named(box, "dbus-daemon").empty(); }, 10s);

    const std::string original = std::string(sandbox::kStateDir) + "/system-bus.conf";
    const std::string restarted = std::string(sandbox::kStateDir) + "/system-bus-restarted.conf";
    std::string config = box.ReadFile(original);
    config.insert(config.rfind("</busconfig>"), extra_policy);
    box.WriteFile(restarted, config);
    Process bus = box.Spawn({"dbus-daemon", "--config-file=" + restarted, "--nofork", "--nopidfile"});
    wait_until([&] { return bus_serves(box); }, 10s);
    return bus;
}

}  // namespace hvtest
