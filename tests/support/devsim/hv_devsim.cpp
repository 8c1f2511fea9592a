// hv-devsim: simulated access devices on UDP for tests and manual runs.
// Prints "ready" once every socket is bound, then one line per datagram
// received ("received <length> <source>:<port> -> <local port> <hex>"),
// until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <exception>

#include "clientlib/qt/keld_mask_seeds.h"
#include "sim_options.h"

namespace {

void print_received(const devsim::SimReceived& r) {
    char source[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &r.source.sin_addr, source, sizeof source);
    std::printf("received %zu %s:%u -> %u ", r.length, source, ntohs(r.source.sin_port), r.local_port);
    for (std::uint8_t b : r.bytes) std::printf("%02x", b);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the serving thread starts, so only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::string error;
    auto options = devsim::parse_sim_options({argv + 1, argv + argc}, error);
    if (!options) {
        std::fprintf(stderr, "hv-devsim: %s\n", error.c_str());
        return 2;
    }
    options->config.seeds = load_keld_mask_seeds(options->key_file);
    for (const auto& d : options->config.devices) {
        if (d.flags == kKeldFlagEnciphered && !options->config.seeds) {
            // Never encipher with other seeds than the installation's.
            std::fprintf(stderr, "hv-devsim: %s refused, no enciphering device can be simulated\n",
                         options->key_file.c_str());
            return 2;
        }
    }
    try {
        devsim::DeviceSimulator simulator(std::move(options->config), print_received);
        std::printf("ready\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hv-devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
