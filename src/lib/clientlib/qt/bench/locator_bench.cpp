// Discovery of a crowd: simulated devices behind the sandbox's device network
// answer one broadcast probe. First a bare socket only counts the answers,
// then the Locator turns them into records; it prints the records found and
// the time until the last one was in the list, as a ratio to the bare count.
//
//   hvclientlib_locator_bench [--smoke]     (1,000 devices; 100 with --smoke)
#include "clientlib/keld_requests.h"
#include "clientlib/qt/locator.h"
#include "clientlib/qt/receiver_thread.h"
#include "sim_sandbox.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers stop coming when none arrived for this long.
constexpr auto kQuiet = 2s;
const char* const kDeviceAddresses[] = {"10.99.0.2", "10.99.0.3", "10.99.0.4", "10.99.0.5"};

struct Round {
    int found = 0;
    Clock::duration last{};  // from the probe to the last answer counted
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A socket like the Locator's, and a loop that only counts what arrives.
Round bare_count(int devices) {
    Round round;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int size = kReceiverSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    const KeldDatagram probe = keld_build_probe(kKeldSeqDiscovery);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kKeldDevicePort);
    to.sin_addr.s_addr = INADDR_BROADCAST;
    const Clock::time_point start = Clock::now();
    sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<std::uint8_t> buffer(kReceiverBufferSize);
    pollfd readable{fd, POLLIN, 0};
    while (round.found < devices && poll(&readable, 1, static_cast<int>(kQuiet / 1ms)) == 1) {
        if (recv(fd, buffer.data(), buffer.size(), 0) >= static_cast<ssize_t>(kKeldInfoReplySize)) {
            ++round.found;
            round.last = Clock::now() - start;
        }
    }
    close(fd);
    return round;
}

Round locator_count(int devices) {
    std::atomic<int> found{0};
    std::atomic<Clock::rep> last{0};
    Locator* locator = new Locator;
    locator->SetDeviceCallback([&](int event, KeldDev*) {
        if (event != kLocatorNewDevice) return;
        last = Clock::now().time_since_epoch().count();
        ++found;
    });
    locator->StartThreads();
    const Clock::time_point start = Clock::now();
    locator->StartSearch(0);
    for (int seen = 0; found < devices;) {
        std::this_thread::sleep_for(kQuiet);
        if (found == seen) break;
        seen = found;
    }
    Round round;
    QList<KeldDev*> list;
    locator->AppendDevices(list);
    round.found = static_cast<int>(list.size());
    round.last = Clock::duration(last.load()) - start.time_since_epoch();
    locator->Release();
    return round;
}

int measure(int devices) {
    const Round bare = bare_count(devices);
    std::this_thread::sleep_for(500ms);  // the simulator's last answers are out
    const Round located = locator_count(devices);
    std::printf("devices: %d\n", devices);
    std::printf("bare socket: %d datagrams, last after %.2f ms\n", bare.found, ms(bare.last));
    std::printf("locator: %d records (%.1f %%), last after %.2f ms\n", located.found, 100.0 * located.found / devices,
                ms(located.last));
    if (bare.last.count() > 0) std::printf("ratio locator / bare: %.2f\n", ms(located.last) / ms(bare.last));
    std::fflush(stdout);
    return located.found * 100 >= devices * 99 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int devices = smoke ? 100 : 1000;
    try {
        hvtest::Sandbox box;
        hvtest::DeviceNetwork network(box, {std::begin(kDeviceAddresses), std::end(kDeviceAddresses)});
        std::vector<std::string> args;
        for (int i = 0; i < devices; ++i) {
            args.push_back("--device");
            args.push_back(std::string("p610@") + kDeviceAddresses[i % std::size(kDeviceAddresses)]);
        }
        hvtest::Process simulator = devsim::start_devsim(network, args);
        const int result = devsim::run_inside(box, [devices] { return measure(devices); });
        if (result != 0) std::fprintf(stderr, "fewer than 99 %% of the devices found (%d)\n", result);
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hvclientlib_locator_bench: %s\n", e.what());
        return 2;
    }
}
