// One Sender transaction (hello and a job of three requests: four round
// trips) against a simulated device on a private loopback, as a ratio to a
// bare UDP loop doing the same four round trips with the same device.
//
// Usage: hvconsole_sender_bench [--transactions N] [--reps R] [--smoke]
// (root: the device is served in a network namespace of its own).
#include "bench_run.h"

#include "clientlib/keld_requests.h"
#include "console/commands/sender.h"
#include "console_isolation.h"
#include "console_test_app.h"
#include "device_simulator.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kRequests = 3;
constexpr int kRoundTrips = kRequests + 1;

sockaddr_in DeviceAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kKeldDevicePort);
    address.sin_addr.s_addr = inet_addr("127.0.0.2");
    return address;
}

// True when all four answers came.
bool SenderTransaction() {
    Sender sender(nullptr);
    const sockaddr_in address = DeviceAddress();
    SenderJob* job = sender.AddDevice(&address, false);
    for (int at = 0; at < kRequests; ++at) job->AddRequest(keld_build_refresh_servers());
    // The synchronous run ends the job after its last reply; its result
    // stays at 1 there, so the socket being closed tells it went through.
    sender.ExecuteSynchronously(kRoundTrips);
    return sender.Socket() < 0 && sender.Result() == 1;
}

bool BareTransaction() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const sockaddr_in address = DeviceAddress();
    std::uint8_t answer[kSenderReceiveSize];
    bool answered = true;
    for (int trip = 0; trip < kRoundTrips && answered; ++trip) {
        const KeldDatagram request = trip == 0 ? keld_build_probe(1) : keld_build_refresh_servers();
        answered = sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) == static_cast<ssize_t>(request.size()) &&
                   recv(fd, answer, sizeof answer, 0) > 0;
    }
    close(fd);
    return answered;
}

}  // namespace

int main(int argc, char** argv) {
    const auto run = parse_bench_run(argc, argv, "--transactions", {200, 3}, 5);
    if (!run) return 2;
    const std::string private_host = enter_private_console_host();
    if (!private_host.empty()) {
        std::fprintf(stderr, "no private loopback: %s\n", private_host.c_str());
        return 1;
    }
    ConsoleTestApp();
    ScriptedPrompt prompt;  // a failure shows no real box
    devsim::SimulatorConfig config;
    config.devices = {devsim::sim_p610(inet_addr("127.0.0.2"), 1)};
    devsim::DeviceSimulator simulator(config);

    bool all_answered = true;
    const double sender_ms = best_ms(run->reps, [&] {
        for (int at = 0; at < run->count; ++at) all_answered = SenderTransaction() && all_answered;
    });
    const double bare_ms = best_ms(run->reps, [&] {
        for (int at = 0; at < run->count; ++at) all_answered = BareTransaction() && all_answered;
    });
    if (!all_answered || !prompt.boxes.empty()) {
        std::fprintf(stderr, "a transaction was not answered in full\n");
        return 1;
    }
    const double per_sender = sender_ms / run->count;
    const double per_bare = bare_ms / run->count;
    std::printf("%d transactions of %d round trips: Sender %.3f ms each, bare UDP %.3f ms each, ratio %.2f\n",
                run->count, kRoundTrips, per_sender, per_bare, per_sender / per_bare);
    return 0;
}
