// Builds the private world a sandboxed program runs in: a mount namespace
// with fresh system folders, its own /dev and /proc, loopback up, a syslog
// capture at "/dev/log" and a private system bus.
#pragma once

#include <sys/types.h>

#include <string>

namespace sandbox {

// Folder inside the sandbox that holds its own state (log, bus config).
constexpr const char* kStateDir = "/run/hv-sandbox";
constexpr const char* kSyslogFile = "/run/hv-sandbox/syslog.log";
constexpr const char* kBusSocket = "/run/dbus/system_bus_socket";

struct SetupOptions {
    std::string policy_dir;  // project bus policies to include; empty: none
    bool log_to_stdout = false;
};

// Throws std::runtime_error with the failing step.
void setup_filesystem();
void bring_up_loopback();
pid_t start_syslog_capture(bool echo_to_stdout);
pid_t start_system_bus(const std::string& policy_dir);

}  // namespace sandbox
