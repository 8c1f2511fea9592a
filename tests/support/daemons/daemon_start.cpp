#include "daemon_start.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace hvtest {

namespace {

int pid_in_file(const Sandbox& box, const std::string& inside) { return atoi(box.ReadFile(inside).c_str()); }

std::string proc_of_init(const Sandbox& box, const std::string& entry) {
    return "/proc/" + std::to_string(box.InitPid()) + "/" + entry;
}

}  // namespace

bool tcp_listening(const Sandbox& box, int port) {
    // /proc/net/tcp: "local_address rem_address st", the port in upper-case
    // hex, a listening socket has no remote end and state 0A.
    char local_port[8];
    snprintf(local_port, sizeof local_port, "%04X", static_cast<unsigned>(port));
    std::ifstream table(proc_of_init(box, "net/tcp"));
    const std::string text{std::istreambuf_iterator<char>(table), {}};
    return text.find(std::string(":") + local_port + " 00000000:0000 0A") != std::string::npos;
}

int hvltsd_pid(const Sandbox& box) { return pid_in_file(box, "/run/hvltsd"); }

int hvdm_pid(const Sandbox& box) { return pid_in_file(box, "/run/display-manager"); }

Process spawn_hvltsd(Sandbox& box, const SpawnOptions& options) {
    return box.Spawn({Binary("hvltsd"), "-d"}, options);
}

bool wait_for_hvltsd(const Sandbox& box, std::chrono::milliseconds timeout) {
    return wait_until(
        [&] { return hvltsd_pid(box) > 0 && tcp_listening(box, kRequestPort) && tcp_listening(box, kDevicePort); },
        timeout);
}

Process spawn_hvdm(Sandbox& box) { return box.Spawn({Binary("hvdm"), "x"}); }

bool wait_for_hvdm(Sandbox& box, std::chrono::milliseconds timeout) {
    return wait_until([&] { return hvdm_pid(box) > 0 && box.NamePid(kDisplayManagerBusName) == hvdm_pid(box); },
                      timeout);
}

void in_sandbox_network(const Sandbox& box, const std::function<void()>& work) {
    std::thread worker([&] {
        const int ns = open(proc_of_init(box, "ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        work();
    });
    worker.join();
}

std::vector<int> children_of(const Sandbox& box, int parent) {
    std::vector<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("/proc"))) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "status");
        bool child = false, zombie = false;
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("PPid:", 0) == 0) child = atoi(line.c_str() + 5) == parent;
            if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        }
        if (child && !zombie) pids.push_back(std::stoi(name));
    }
    return pids;
}

}  // namespace hvtest
