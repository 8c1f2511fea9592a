// Whether a process group still has a living member, read from a /proc
// (the host's, or a sandbox's through its path). Zombies do not count: an
// orphan waits for whoever adopts it to reap it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline bool process_group_alive(pid_t group, const std::string& proc = "/proc") {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(proc, error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream fields(stat.substr(name_end + 1));
        std::string state;
        pid_t parent = 0, member_of = 0;
        if (fields >> state >> parent >> member_of && member_of == group && state != "Z") return true;
    }
    return false;
}
