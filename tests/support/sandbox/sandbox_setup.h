// Builds the private world a sandboxed program runs in: a mount namespace
// with fresh system folders, its own /dev and /proc, loopback up, a syslog
// capture at "/dev/log" and a private system bus.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sandbox {

// Folder inside the sandbox that holds its own state (log, bus config).
constexpr const char* kStateDir = "/run/hv-sandbox";
// Host folders that the sandbox sees through a copy-on-write layer ("/run",
// "/tmp", "/var/tmp" and "/home" get empty ones instead).
constexpr const char* kLayeredFolders[] = {"/etc", "/usr", "/var", "/root", "/opt", "/srv", "/mnt", "/media"};
// Accounts every sandbox's own /etc has besides the host's: two regular
// users and a system account (passwd lines; their homes are not made).
constexpr const char* kTestUsers[] = {
    "alice:x:1001:1001:Test user:/home/alice:/bin/sh",
    "bob:x:1002:1002:Test user:/home/bob:/bin/sh",
    "svc:x:999:999:Test system account:/home/svc:/usr/sbin/nologin",
};
constexpr const char* kTestGroups[] = {"alice:x:1001:", "bob:x:1002:"};
constexpr const char* kSyslogFile = "/run/hv-sandbox/syslog.log";
constexpr const char* kBusSocket = "/run/dbus/system_bus_socket";

// Throws std::runtime_error with the failing step. Every host folder the
// sandbox does not replace is read-only inside. `keep` names host folders
// (the build tree, say) that stay visible and writable at their own paths,
// even where a fresh system folder is mounted over them. A non-empty
// `sys_tree` is a host folder bound over "/sys" (a made-up sysfs tree for
// tests).
void setup_filesystem(const std::vector<std::string>& keep, const std::string& sys_tree = {});
void bring_up_loopback();
pid_t start_syslog_capture(bool echo_to_stdout);
pid_t start_system_bus(const std::string& policy_dir);

}  // namespace sandbox
