// What the integration tests of the daemon share: the real hvltsd
// started in a sandbox, its local request port, its link processes, and
// work done from inside the sandbox's network.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "temp_dir.h"

namespace hvltsd_test {

using namespace hvtest;

inline int daemon_pid(const Sandbox& box) { return atoi(box.ReadFile("/run/hvltsd").c_str()); }

// Whether a TCP port listens inside the sandbox ("0DFD" is 3581).
inline bool listening(const Sandbox& box, const char* hexPort) {
    const std::string table = read_text("/proc/" + std::to_string(box.InitPid()) + "/net/tcp");
    return table.find(std::string(":") + hexPort + " 00000000:0000 0A") != std::string::npos;
}

// `hvltsd -d`, ready when its request server and device listener listen.
inline Process start_daemon(Sandbox& box) {
    Process daemon = box.Spawn({Binary("hvltsd"), "-d"});
    wait_until([&] { return daemon_pid(box) > 0 && listening(box, "0DFD") && listening(box, "6BD5"); }, 15s);
    return daemon;
}

// Runs `work` on a thread that has joined the sandbox's network, so that
// the sockets it makes reach the daemon's loopback.
inline void in_sandbox_network(const Sandbox& box, const std::function<void()>& work) {
    std::thread worker([&] {
        const int ns = open(("/proc/" + std::to_string(box.InitPid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        work();
    });
    worker.join();
}

// Live children of `parent` inside the sandbox (the daemon's link processes).
inline std::vector<int> children_of(const Sandbox& box, int parent) {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("/proc"))) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream status(read_text(entry.path() / "status"));
        bool child = false, zombie = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) child = atoi(line.c_str() + 5) == parent;
            if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        }
        if (child && !zombie) pids.push_back(std::stoi(name));
    }
    return pids;
}

}  // namespace hvltsd_test
