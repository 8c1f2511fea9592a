// Devices of a site that arrive at once, as after a power cut, through the
// real hvltsd and hvdm (test module, a stand-in X server per display), all in
// one sandbox: seconds until every handshake is done, until the last device
// has its session with a display, and, once they have all left, until
// nothing of theirs is left (display processes, segments, queues, FIFOs).
//   hv_device_burst_bench [devices ...]   (default 1 20 80; the smoke run uses 8)
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "device_burst.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A burst not done within this counts as failed; generous, for shared machines.
constexpr auto kBound = 300s;
constexpr auto kPoll = 50ms;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <typename Done>
std::optional<double> time_until(Done done, Clock::time_point start) {
    const auto end = start + kBound;
    while (!done()) {
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
    return seconds_since(start);
}

std::string shown(const std::optional<double>& seconds) {
    char text[32];
    if (!seconds) return "not within " + std::to_string(kBound.count()) + " s";
    snprintf(text, sizeof text, "%.2f", *seconds);
    return text;
}

bool RunBurst(size_t count, unsigned first_serial) {
    hvtest::Sandbox box;
    std::optional<hvtest::Process> hvdm, hvltsd;
    if (const std::optional<std::string> failed = device_burst::start_daemons(box, hvdm, hvltsd)) {
        fprintf(stderr, "%s\n", failed->c_str());
        return false;
    }
    const device_burst::Leftovers before = device_burst::leftovers(box);

    const auto arrived = Clock::now();
    auto devices = device_burst::connect_at_once(box, count, first_serial);
    const double handshakes = seconds_since(arrived);
    const size_t accepted = device_burst::accepted(devices);
    const std::optional<double> last_session =
        time_until([&] { return device_burst::started_sessions(box) == count; }, arrived);
    size_t told_failure = 0;
    for (const auto& device : devices) told_failure += device && device->WaitForCriticalText(0ms).has_value();

    const auto leaving = Clock::now();
    for (auto& device : devices) {
        if (device) device->Close();
    }
    const std::optional<double> all_gone =
        time_until([&] { return ListSessions(box).empty() && device_burst::leftovers(box) == before; }, leaving);

    const double per_device_ms = last_session ? 1000.0 * *last_session / static_cast<double>(count) : 0.0;
    printf("| %zu | %zu | %.2f | %s | %.1f | %zu | %s |\n", count, accepted, handshakes, shown(last_session).c_str(),
           per_device_ms, told_failure, shown(all_gone).c_str());
    if (all_gone) return accepted == count && last_session && told_failure == 0;
    printf("  left after the devices: %s (before: %s)\n", device_burst::describe(device_burst::leftovers(box)).c_str(),
           device_burst::describe(before).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> bursts;
    for (int i = 1; i < argc; ++i) bursts.push_back(static_cast<size_t>(std::max(1, atoi(argv[i]))));
    if (bursts.empty()) bursts = {1, 20, 80};
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    printf("Devices arriving at once: seconds from the first connection (%d cores to run on)\n", usable);
    printf(
        "| devices | handshakes accepted | all handshakes s | last session s | per device ms | told a failure | "
        "all gone after leaving s |\n|---|---|---|---|---|---|---|\n");
    fflush(stdout);
    bool ok = true;
    unsigned first_serial = 5000;
    for (size_t count : bursts) {
        ok = RunBurst(count, first_serial) && ok;
        first_serial += static_cast<unsigned>(count);
        fflush(stdout);
    }
    return ok ? 0 : 1;
}
