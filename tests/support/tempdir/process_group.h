// Whether a process group still has a living member, read from a /proc
// (the host's, or a sandbox's through its path). Zombies do not count: an
// orphan waits for whoever adopts it to reap it.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

// The text of one /proc/PID/stat, empty when it cannot be read. Read with
// plain read(2): a process that ends meanwhile makes the read fail with
// ESRCH, which a C++ stream reports by throwing.
inline std::string read_proc_stat(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

inline bool process_group_alive(pid_t group, const std::string& proc = "/proc") {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc, error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_proc_stat(entry.path() / "stat");
        size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream fields(stat.substr(name_end + 1));
        std::string state;
        pid_t parent = 0, member_of = 0;
        if (fields >> state >> parent >> member_of && member_of == group && state != "Z") return true;
    }
    return false;
}
