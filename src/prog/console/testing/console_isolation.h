// A main window that cannot reach the machine: this test process leaves
// the host's mount and network namespaces (a tmpfs over /var, so the data
// folder is empty and private; only loopback, up) and its system bus is an
// address nobody serves. Done once per process, before any thread starts.
#pragma once

#include "private_folders.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// An empty string on success, else what failed.
inline std::string enter_private_console_host() {
    static const std::string failed = [] {
        std::string why = enter_private_folders({"/var"});
        if (!why.empty()) return why;
        if (mkdir("/var/opt", 0755) != 0 || mkdir("/var/opt/halvermoot", 0700) != 0)
            return std::string("data folder: ") + std::strerror(errno);
        if (unshare(CLONE_NEWNET) != 0) return std::string("unshare network: ") + std::strerror(errno);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP | IFF_RUNNING, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        if (fd >= 0) close(fd);
        if (!up) return std::string("loopback up: ") + std::strerror(errno);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/var/no-such-bus", 1);
        return std::string();
    }();
    return failed;
}

// Each case starts from an empty data folder, also when several cases run
// in one process: a file left by an earlier case (a stored password, say)
// would change what the window shows first.
inline void clear_console_data_folder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/var/opt/halvermoot", ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}
