// Connect-to-handshake-done latency of the real hvltsd, run in a sandbox:
// one device at a time, then 20 devices connecting at once, each from its
// own address. Prints p50 and p99 of each, and how many connections a full
// accept queue dropped (each costs its device a second). Usage: hvltsd_handshake_bench [rounds]  (default 50; the
// smoke run in CTest uses 2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "daemon_start.h"
#include "device_test_client.h"
#include "sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Below the daemon's default cap of links in their handshake.
constexpr int kConcurrentDevices = 20;

// One device from its own loopback address (the daemon limits the links of
// one address in their handshake): connect, handshake; the milliseconds it took, or -1.
double OneHandshake(const hvtest::Sandbox& box, int device_number = 0) {
    const std::string from = "127.0.1." + std::to_string(device_number + 1);
    auto start = Clock::now();
    int fd = box.ConnectTcp(hvtest::kDevicePort, from.c_str());
    if (fd < 0) return -1;
    hvdev::DeviceTestClient device(fd);
    if (!device.Handshake({}, {}, 30s).accepted) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Record(double ms, std::vector<double>& latencies, int& failures) {
    if (ms < 0) {
        ++failures;
    } else {
        latencies.push_back(ms);
    }
}

// The TCP counters of the network a process is in (the sandbox's loopback):
// connections the listener's full accept queue dropped, which the device's
// TCP retries only after a second.
long ListenOverflows(pid_t pid) {
    std::ifstream netstat("/proc/" + std::to_string(pid) + "/net/netstat");
    std::string names, values;
    while (std::getline(netstat, names) && std::getline(netstat, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream name_fields(names), value_fields(values);
        std::string name, value;
        while (name_fields >> name && value_fields >> value) {
            if (name == "ListenOverflows") return std::atol(value.c_str());
        }
    }
    return -1;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

bool Report(const char* what, const std::vector<double>& latencies, int failures) {
    if (latencies.empty()) {
        printf("%-28s no handshake completed (%d failed)\n", what, failures);
        return false;
    }
    printf("%-28s n=%-5zu p50=%8.2f ms  p99=%8.2f ms  failed=%d\n", what, latencies.size(), Percentile(latencies, 0.5),
           Percentile(latencies, 0.99), failures);
    return failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    hvtest::Sandbox box;
    auto daemon = hvtest::spawn_hvltsd(box);
    if (!hvtest::wait_for_hvltsd(box)) {
        fprintf(stderr, "hvltsd does not listen on 27605\n");
        return 1;
    }

    std::vector<double> single;
    int single_failed = 0;
    for (int i = 0; i < rounds; ++i) {
        Record(OneHandshake(box), single, single_failed);
    }

    std::vector<double> concurrent;
    int concurrent_failed = 0;
    for (int round = 0; round < std::max(1, rounds / 5); ++round) {
        std::vector<std::future<double>> devices;
        for (int i = 0; i < kConcurrentDevices; ++i) {
            devices.push_back(std::async(std::launch::async, [&box, i] { return OneHandshake(box, i); }));
        }
        for (auto& device : devices) {
            Record(device.get(), concurrent, concurrent_failed);
        }
    }

    printf("each device connects from its own loopback address (127.0.1.x): the per-address limit is not what is "
           "measured\n");
    printf("connections dropped by a full accept queue (any port of the sandbox): %ld\n",
           ListenOverflows(daemon.HostPid()));
    bool ok = Report("one device", single, single_failed);
    ok = Report("20 devices at once", concurrent, concurrent_failed) && ok;
    return ok ? 0 : 1;
}
