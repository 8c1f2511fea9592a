// Packet protection throughput per cipher index:
//   hvcrypt_packet_bench [seconds per case=0.5]
// For each index and payload size (64 B, 1500 B, 64 KiB) it prints MB/s of
// payload protected and unprotected, with keys derived per packet as the
// link does.
#include "cryptlib/authenticators.h"
#include "cryptlib/packet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Repeats body until the given time has passed and divides by the time measured, so running past
// the limit does not skew the rate. Only payload bytes count, not the packet overhead: 16 rounds
// of 1500 B in 1 ms give 24 MB/s.
template <typename Body>
double MegabytesPerSecond(std::size_t payload, double seconds, Body body) {
    std::size_t rounds = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        // Sixteen calls per clock reading keep the cost of the clock small next to a 64 B packet.
        // The loop tests at its end, so even a limit of 0 runs one batch and elapsed covers real
        // work.
        for (int i = 0; i < 16; ++i) body();
        rounds += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return double(rounds * payload) / elapsed / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    cryptlib::CryptDataContext context;
    for (int i = 0; i < 16; ++i) {
        context.session_keys[0][i] = uint8_t(i * 7);
        context.server_authenticator_digest[i] = uint8_t(i + 1);
        context.client_check_digest[i] = uint8_t(i + 2);
    }
    cryptlib::EnablePacketProtection(context);

    std::printf("%-6s %-8s %14s %14s\n", "index", "payload", "protect MB/s", "unprotect MB/s");
    for (unsigned index = 0; index <= 3; ++index) {
        for (std::size_t size : {std::size_t(64), std::size_t(1500), std::size_t(65536)}) {
            const std::vector<uint8_t> payload(size, 0xA5);
            const uint32_t overhead = cryptlib::PacketOverhead(context, size, index);
            std::vector<uint8_t> sealed(overhead + size);
            // This untimed call reports a refused index or size before any timing, and leaves in
            // sealed the packet that the unprotect rounds start from. The timed protect rounds
            // write to out instead, so sealed stays as it is.
            if (cryptlib::ProtectPacket(context, sealed, payload, overhead, index) != 0) {
                std::fprintf(stderr, "protect failed at index %u\n", index);
                return 1;
            }
            std::vector<uint8_t> out(sealed.size());
            const double protect = MegabytesPerSecond(
                size, seconds, [&] { cryptlib::ProtectPacket(context, out, payload, overhead, index); });
            std::vector<uint8_t> work(sealed.size());
            const double unprotect = MegabytesPerSecond(size, seconds, [&] {
                // Every round needs a protected packet and its full length again, so both are
                // restored first. The copy reuses the storage of work, which already has the right
                // size, but its time is part of the unprotect figure.
                work = sealed;
                int32_t length = int32_t(work.size());
                cryptlib::UnprotectPacket(context, work, length, index);
            });
            std::printf("%-6u %-8zu %14.1f %14.1f\n", index, size, protect, unprotect);
        }
    }
    return 0;
}
