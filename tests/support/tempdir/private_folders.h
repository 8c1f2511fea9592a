// Empty private copies of system folders for one test process: the process
// leaves the host's mount namespace and mounts a tmpfs over each folder, so
// code with fixed paths ("/var/run/...", "/var/tmp/...") runs for real and
// nothing reaches the machine. gtest_discover_tests runs every case in a
// process of its own, so each case starts from empty folders.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

// An empty string on success, else what failed.
inline std::string enter_private_folders(std::initializer_list<const char*> folders) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private /: ") + std::strerror(errno);
    for (const char* folder : folders) {
        if (mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            return std::string("tmpfs on ") + folder + ": " + std::strerror(errno);
    }
    return {};
}
