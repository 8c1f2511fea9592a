// Keystroke latency of the real hvltsd, run in a sandbox with the real hvdm:
// from the device test client's send of a keyboard message to the whole
// record on the session's keyboard FIFO. Prints p50 and p99 with the link
// alone, then while the station's whole screen is redrawn again and again
// (hv-segproducer). Usage: hvltsd_keystroke_bench [rounds]  (default 500;
// the smoke run in CTest uses 5).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "hvxhid.h"
#include "linkwire/input_messages.h"
#include "sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint16_t kInputSlot = 2;
constexpr const char* kKeyboardFifo = "/run/hvxh4936k.sock";

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// One keystroke: the milliseconds from send to record, or -1.
double OneKeystroke(hvdev::DeviceTestClient& device, int keyboard, std::chrono::milliseconds limit) {
    static const uint8_t key[] = {0x1E};
    const auto start = Clock::now();
    if (!device.SendProtected(kInputSlot, linkwire::KeyboardInputMessage(key))) return -1;
    pollfd wait{keyboard, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(limit.count())) != 1) return -1;
    HvxhidRecord record{};
    if (read(keyboard, &record, sizeof record) != sizeof record || record.command != HVXHID_CMD_KEYBOARD) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Measure(const char* what, hvdev::DeviceTestClient& device, int keyboard, int rounds) {
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        const double ms = OneKeystroke(device, keyboard, 2s);
        if (ms < 0) {
            ++lost;
        } else {
            latencies.push_back(ms);
        }
        std::this_thread::sleep_for(2ms);
    }
    if (latencies.empty()) {
        printf("%-34s no keystroke arrived (%d lost)\n", what, lost);
        return false;
    }
    printf("%-34s n=%-5zu p50=%8.3f ms  p99=%8.3f ms  lost=%d\n", what, latencies.size(), Percentile(latencies, 0.5),
           Percentile(latencies, 0.99), lost);
    return lost == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    hvtest::Sandbox box;
    hvtest::install_test_display_module(box, hvtest::BuildTreePath(HVDM_TEST_MODULE));
    hvtest::Process dm = hvtest::spawn_hvdm(box);
    if (!hvtest::wait_for_hvdm(box)) return fprintf(stderr, "hvdm did not start: %s\n", dm.Stderr().c_str()), 1;
    hvtest::Process daemon = hvtest::spawn_hvltsd(box);
    if (!hvtest::wait_for_hvltsd(box)) return fprintf(stderr, "hvltsd did not start: %s\n", daemon.Stderr().c_str()), 1;

    const int fd = box.ConnectTcp(hvtest::kDevicePort);
    if (fd < 0) return fprintf(stderr, "no connection\n"), 1;
    hvdev::DeviceTestClient device(fd);
    hvdev::DeviceProfile profile;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    if (!device.Handshake(profile).accepted) return fprintf(stderr, "handshake refused\n"), 1;

    // The keyboard driver's endpoint; input flows once the session runs.
    const std::string fifo = box.Path(kKeyboardFifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) return perror("mkfifo"), 1;
    const int keyboard = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (keyboard < 0) return perror("open"), 1;
    if (!hvtest::wait_until([&] { return OneKeystroke(device, keyboard, 200ms) >= 0; }, 60s))
        return fprintf(stderr, "input never reached the keyboard endpoint\n"), 1;

    bool ok = Measure("keystroke, link alone", device, keyboard, rounds);

    // The whole screen redrawn without pause while keys are measured.
    std::atomic<bool> drawing{true};
    std::thread painter([&] {
        for (int seed = 1; drawing.load(); ++seed)
            box.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), "4936", "pattern", std::to_string(seed)}, {}, 30s);
    });
    std::this_thread::sleep_for(200ms);
    ok = Measure("keystroke, full-screen redraws", device, keyboard, rounds) && ok;
    drawing.store(false);
    painter.join();
    close(keyboard);
    return ok ? 0 : 1;
}
