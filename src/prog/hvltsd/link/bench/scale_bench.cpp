// Many devices on one host: the real hvltsd and hvdm (its test module, no X
// server) in a sandbox, with 1, 10, 50 and 100 device test clients. For each
// count N, all N connect at once and the bench prints their handshake p50
// and p99; once every session runs it prints the memory each device costs
// the host (the daemon's growth shared out, the link process's PSS and the
// segment pages the kernel backs) and the CPU the idle daemon and links
// take per device over the idle window. Each figure is also given as a ratio
// to its target (1 % of a core, 8 MiB, 150 ms at p99).
//
// The anchor is the host's own accounting (/proc/<pid>/smaps_rollup and
// stat, /proc/sysvipc/shm). It does not count hvdm, the display bridge or
// an X server, and it does not draw: X draw to decoded frame with N devices
// is the end-to-end bench's (tests/e2e/bench).
// Usage: hvltsd_scale_bench [idle seconds] [largest N]  (default 30 100)
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kIdleTargetCore = 0.01;
constexpr double kMemoryTargetMiB = 8.0;
constexpr double kHandshakeTargetMs = 150.0;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Proportional set size of a process, in KiB; 0 when it is gone.
long PssKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> value) return value;
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

// User and system CPU of a process in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

// The daemon's children: its link processes (and a session helper at times).
std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task :
         std::filesystem::directory_iterator(tasks, std::filesystem::directory_options::skip_permission_denied)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) children.push_back(child);
    }
    return children;
}

// Resident bytes of every segment in the sandbox's IPC namespace and their count.
std::pair<long, int> SegmentsResident(const hvtest::Sandbox& box) {
    int out[2];
    if (pipe(out) != 0) return {0, 0};
    const pid_t child = box.Fork();
    if (child == 0) {
        close(out[0]);
        std::ifstream table("/proc/sysvipc/shm");
        std::string line;
        std::getline(table, line);
        long total = 0, count = 0;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 1; fields >> field; ++i) {
                if (i == 15) total += std::atol(field.c_str());
            }
            ++count;
        }
        const long result[2] = {total, count};
        _exit(write(out[1], result, sizeof result) == sizeof result ? 0 : 1);
    }
    close(out[1]);
    long result[2] = {0, 0};
    if (child < 0 || read(out[0], result, sizeof result) != sizeof result) result[0] = result[1] = 0;
    close(out[0]);
    hvtest::wait_until([&] { return waitpid(child, nullptr, WNOHANG) == child; }, 5s);
    return {result[0], static_cast<int>(result[1])};
}

struct Device {
    std::unique_ptr<hvdev::DeviceTestClient> client;
    double handshake_ms = -1;
};

// Device `index` from its own loopback address with its own serial number
// (so its own station): connects and shakes hands.
Device Connect(const hvtest::Sandbox& box, int index) {
    Device device;
    const std::string from = "127.1." + std::to_string(index / 200) + "." + std::to_string(index % 200 + 1);
    const auto start = Clock::now();
    const int fd = box.ConnectTcp(hvtest::kDevicePort, from.c_str());
    if (fd < 0) return device;
    device.client = std::make_unique<hvdev::DeviceTestClient>(fd);
    hvdev::DeviceProfile profile;
    char serial[16];
    snprintf(serial, sizeof serial, "%07d", 2000 + index);
    profile.descriptor.serial = serial;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    if (device.client->Handshake(profile, {}, 60s).accepted)
        device.handshake_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return device;
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int largest = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    const long tick = sysconf(_SC_CLK_TCK);
    bool ok = true;
    printf("%5s %9s %9s %7s %9s %9s %9s %9s %7s %11s %7s\n", "N", "hs p50", "hs p99", "ratio", "daemon", "link PSS",
           "segment", "per dev", "ratio", "idle CPU", "ratio");
    for (int count : {1, 10, 50, 100}) {
        if (count > largest) break;
        // A fresh stack for each count: nothing of the last one stays.
        hvtest::Sandbox box;
        hvtest::install_test_display_module(box, hvtest::BuildTreePath(HVDM_TEST_MODULE));
        hvtest::Process dm = hvtest::spawn_hvdm(box);
        if (!hvtest::wait_for_hvdm(box)) return fprintf(stderr, "hvdm did not start\n"), 1;
        hvtest::Process daemon = hvtest::spawn_hvltsd(box);
        if (!hvtest::wait_for_hvltsd(box)) return fprintf(stderr, "hvltsd did not start\n"), 1;
        const pid_t daemon_pid = daemon.HostPid();
        std::this_thread::sleep_for(1s);
        const long daemon_before = PssKiB(daemon_pid);

        std::vector<std::future<Device>> arriving;
        for (int i = 0; i < count; ++i)
            arriving.push_back(std::async(std::launch::async, [&box, i] { return Connect(box, i); }));
        std::vector<Device> devices;
        std::vector<double> handshakes;
        for (auto& device : arriving) {
            devices.push_back(device.get());
            if (devices.back().handshake_ms >= 0) handshakes.push_back(devices.back().handshake_ms);
        }
        const int failed = count - static_cast<int>(handshakes.size());
        // Every session has its segment once it runs.
        if (!hvtest::wait_until([&] { return SegmentsResident(box).second >= count - failed; }, 120s))
            fprintf(stderr, "N=%d: not every session started\n", count);
        std::this_thread::sleep_for(2s);

        const std::vector<pid_t> links = Children(daemon_pid);
        long links_pss = 0;
        for (pid_t link : links) links_pss += PssKiB(link);
        const long daemon_growth = std::max(0L, PssKiB(daemon_pid) - daemon_before);
        const long segments_kib = SegmentsResident(box).first / 1024;
        const int connected = std::max(1, count - failed);
        const double per_device_mib =
            static_cast<double>(daemon_growth + links_pss + segments_kib) / 1024.0 / connected;

        long cpu_before = CpuTicks(daemon_pid);
        for (pid_t link : links) cpu_before += CpuTicks(link);
        std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
        long cpu_after = CpuTicks(daemon_pid);
        for (pid_t link : links) cpu_after += CpuTicks(link);
        const double core_per_device =
            static_cast<double>(cpu_after - cpu_before) / static_cast<double>(tick) / idle_seconds / connected;

        const double p99 = Percentile(handshakes, 0.99);
        printf("%5d %7.1fms %7.1fms %7.2f %7.2fMi %7.2fMi %7.2fMi %7.2fMi %7.2f %9.3f%% %7.2f", count,
               Percentile(handshakes, 0.5), p99, p99 / kHandshakeTargetMs, daemon_growth / 1024.0 / connected,
               links_pss / 1024.0 / connected, segments_kib / 1024.0 / connected, per_device_mib,
               per_device_mib / kMemoryTargetMiB, core_per_device * 100, core_per_device / kIdleTargetCore);
        printf("  (%zu links, %d failed)\n", links.size(), failed);
        fflush(stdout);
        if (failed) ok = false;
        devices.clear();
    }
    printf("X draw to decoded frame with N devices: see tests/e2e/bench (not measured here)\n");
    return ok ? 0 : 1;
}
