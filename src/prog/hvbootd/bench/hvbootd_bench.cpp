// hvbootd against tftpd-hpa, both in one sandbox on loopback with 1024-byte
// blocks, both stop-and-wait:
//   1. MB/s of one large image fetched block by block;
//   2. whole transfers per second of a 256 KiB image, 32 clients at once;
//   3. of 500 clients asking for block 0 at once, how many are answered
//      within one second.
// Usage: hvbootd_bench [--smoke]   (smoke: small images, few clients, short)
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boot_probe.h"
#include "sandbox.h"
#include "tftp_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The size of one run. Both servers are measured with the same values, so their figures can be
// compared.
struct Scale {
    size_t large_bytes;
    size_t small_bytes;
    int clients;
    // How long the clients of the transfer test keep starting new fetches.
    std::chrono::milliseconds busy_for;
    int storm;
    int rounds;  // of the large fetch; the best counts
};
// 16u << 20 is 16,777,216 bytes and 256u << 10 is 262,144.
constexpr Scale kFull{16u << 20, 256u << 10, 32, 5000ms, 500, 3};
constexpr Scale kSmoke{1u << 20, 64u << 10, 4, 500ms, 50, 1};

constexpr const char* kBootFolder = "/usr/share/halvermoot/boot";
constexpr const char* kTftpFolder = "/srv/tftp";
constexpr uint32_t kLargeImage = 16;
constexpr uint32_t kSmallImage = 256;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The i-th client's own loopback address, as if each were another device.
std::string client_address(int i, int group) {
    return "127." + std::to_string(group) + "." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

// The caller owns the descriptors and hands them back to close_all, which skips negative ones.
std::vector<int> open_sockets(const hvtest::Sandbox& box, int count, int group) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) fds.push_back(bootprobe::open_udp_socket(client_address(i, group), box.InitPid()));
    return fds;
}

void close_all(const std::vector<int>& fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
}

// One whole image from hvbootd, stop-and-wait; its size, or -1.
long long boot_fetch(int fd, uint32_t image) {
    // The probe gets a duplicate, so the caller's descriptor stays its own and can serve the next
    // fetch.
    bootprobe::BootProbe probe(dup(fd));
    uint64_t offset = 0, size = 0;
    // The size is known only from a reply, so the first block is asked for before the test. An
    // image of 262,144 bytes takes 256 rounds, the last at offset 261,120.
    do {
        std::optional<bootprobe::BlockReply> block;
        // Up to five tries of 2 seconds, so a silent server holds a client for about 10 seconds
        // per block.
        for (int tries = 0; tries < 5 && !block; ++tries) block = probe.Block(0, image, uint32_t(offset), 2s);
        // A reply for another offset fails the whole transfer instead of being skipped.
        if (!block || block->offset != offset) return -1;
        size = block->size;
        offset += 1024;
    } while (offset < size);
    // This is the size the server reported; the callers compare it with the size that was written.
    return static_cast<long long>(size);
}

// Puts both servers behind the same calls, so the measuring functions need not know the protocol.
// fetch runs a whole transfer; first_request gives the raw datagram that the storm sends without a
// client behind it.
struct Side {
    const char* name;
    std::function<long long(int fd, bool large)> fetch;
    std::function<std::vector<uint8_t>()> first_request;
    uint16_t port;
};

// Takes the fastest round, which is the one least disturbed by other load. One wrong size in any
// round gives 0, which main treats as a failure. A megabyte is 1e6 bytes here: 16,777,216 bytes in
// half a second are about 33.6 MB/s.
double large_mb_per_s(const hvtest::Sandbox& box, const Side& side, const Scale& scale) {
    const int fd = bootprobe::open_udp_socket("127.0.0.1", box.InitPid());
    double best = 0;
    for (int round = 0; round < scale.rounds; ++round) {
        const auto start = Clock::now();
        const long long bytes = side.fetch(fd, true);
        if (bytes != static_cast<long long>(scale.large_bytes)) {
            fprintf(stderr, "%s: large fetch failed (%lld bytes)\n", side.name, bytes);
            close(fd);
            return 0;
        }
        best = std::max(best, double(bytes) / 1e6 / seconds_since(start));
    }
    close(fd);
    return best;
}

// Each client thread has its own socket and starts its next transfer as soon as the last one ends.
// Transfers with a wrong size go to failures and don't count towards the rate.
double transfers_per_s(const hvtest::Sandbox& box, const Side& side, const Scale& scale, int& failures) {
    const std::vector<int> fds = open_sockets(box, scale.clients, 1);
    std::atomic<long> done{0}, failed{0};
    const auto start = Clock::now();
    const auto until = start + scale.busy_for;
    std::vector<std::thread> clients;
    for (int fd : fds) {
        // fd is captured by value because the loop variable is gone when the thread runs; the rest
        // by reference, which holds because the threads are joined before this function returns.
        clients.emplace_back([&, fd] {
            while (Clock::now() < until) {
                if (side.fetch(fd, false) == static_cast<long long>(scale.small_bytes)) {
                    ++done;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& client : clients) client.join();
    // Measured after the join, not taken from busy_for: the deadline is checked only between
    // transfers, so the last ones run past it and their time has to count.
    const double elapsed = seconds_since(start);
    close_all(fds);
    failures = static_cast<int>(failed);
    return double(done) / elapsed;
}

// How many of the storm's clients get a first reply within one second.
int storm_answered(const hvtest::Sandbox& box, const Side& side, const Scale& scale) {
    const std::vector<int> fds = open_sockets(box, scale.storm, 2);
    const std::vector<uint8_t> request = side.first_request();
    const sockaddr_in server = loopback(side.port);
    // The clock starts before the first request goes out, so the time spent sending is part of the
    // one second.
    const auto start = Clock::now();
    // One datagram per client and no repeat: a request that is lost counts as unanswered.
    for (int fd : fds)
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    std::vector<pollfd> waits;
    for (int fd : fds) waits.push_back({fd, POLLIN, 0});
    std::vector<bool> answered(fds.size(), false);
    int count = 0;
    while (count < scale.storm) {
        // Worked out anew each round, so the polls together stay within the one second however
        // many replies wake them. Less than a millisecond left rounds to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + 1s - Clock::now());
        if (left.count() <= 0 || poll(waits.data(), waits.size(), static_cast<int>(left.count())) <= 0) break;
        for (size_t i = 0; i < waits.size(); ++i) {
            if (!(waits[i].revents & POLLIN)) continue;
            char sink[2048];
            // Empties the socket without blocking, so several datagrams to one client count as one
            // answer.
            while (recv(fds[i], sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            if (!answered[i]) ++count;
            answered[i] = true;
            // Stops asking for input on this socket; later datagrams to it would otherwise keep
            // waking the poll.
            waits[i].events = 0;
        }
    }
    close_all(fds);
    return count;
}

bool write_image(const hvtest::Sandbox& box, const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    // i * 131 alone repeats every 256 bytes and would make all 1024-byte blocks equal. The second
    // term shifts the pattern: byte 0 is 0, while byte 1024 is 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 1021);
    return box.WriteFile(path, bytes);
}

bool answers(const std::function<bool()>& probe) { return hvtest::wait_until(probe, 20s); }

}  // namespace

// Returns 0 on success, 1 when the setup or a measurement fails and 2 when a full run misses its
// goals.
int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const Scale scale = smoke ? kSmoke : kFull;
    hvtest::Sandbox box;
    const std::string large_name = "image_" + std::to_string(kLargeImage) + ".bot";
    const std::string small_name = "image_" + std::to_string(kSmallImage) + ".bot";
    // Both servers get the same files, written before either is started.
    for (const char* folder : {kBootFolder, kTftpFolder}) {
        if (!write_image(box, std::string(folder) + "/" + large_name, scale.large_bytes) ||
            !write_image(box, std::string(folder) + "/" + small_name, scale.small_bytes)) {
            fprintf(stderr, "cannot write the images\n");
            return 1;
        }
    }
    auto bootd = box.Spawn({hvtest::Binary("hvbootd"), "-d"});
    // -L keeps the server in the foreground, so the spawned process is the server itself and Wait
    // can report its end. -s makes the folder its root, so clients ask for the bare file name.
    auto tftpd = box.Spawn({"/usr/sbin/in.tftpd", "-L", "-4", "-s", kTftpFolder});

    const Side boot{"hvbootd", [&](int fd, bool large) { return boot_fetch(fd, large ? kLargeImage : kSmallImage); },
                    [] { return bootprobe::request_bytes(0, kLargeImage, 0); }, bootprobe::kServerPort};
    const Side tftp{"tftpd-hpa",
                    [&](int fd, bool large) {
                        return bench::tftp_fetch(fd, loopback(bench::kTftpPort), large ? large_name : small_name);
                    },
                    [&] {
                        const std::string rrq = bench::tftp_read_request(large_name, 1024);
                        return std::vector<uint8_t>(rrq.begin(), rrq.end());
                    },
                    bench::kTftpPort};

    const int check = bootprobe::open_udp_socket("127.0.0.1", box.InitPid());
    // A completed small transfer is the sign that a server is up, which also shows that it finds
    // its files.
    const bool boot_up = answers([&] { return boot_fetch(check, kSmallImage) > 0; });
    const bool tftp_up = answers([&] { return bench::tftp_fetch(check, loopback(bench::kTftpPort), small_name) > 0; });
    close(check);
    if (!boot_up || !tftp_up) {
        fprintf(stderr, "%s does not answer\n", boot_up ? "in.tftpd" : "hvbootd");
        if (const auto status = tftpd.Wait(0ms)) fprintf(stderr, "in.tftpd ended with %d\n", *status);
        for (const hvtest::SyslogRecord& record : box.Log()) fprintf(stderr, "log: %s\n", record.raw.c_str());
        return 1;
    }

    printf("%-10s %14s %16s %10s %18s\n", "server", "1 fetch MB/s", "transfers/s", "failed", "storm answered/1s");
    // Index 0 is hvbootd and index 1 tftpd-hpa, in the order of sides; the goals and ratios below
    // depend on it.
    double mb[2] = {}, tps[2] = {};
    int storm[2] = {};
    const Side* sides[2] = {&boot, &tftp};
    // The servers are loaded one after the other, so they don't compete for the processor.
    for (int s = 0; s < 2; ++s) {
        int failed = 0;
        mb[s] = large_mb_per_s(box, *sides[s], scale);
        tps[s] = transfers_per_s(box, *sides[s], scale, failed);
        storm[s] = storm_answered(box, *sides[s], scale);
        printf("%-10s %14.1f %16.1f %10d %13d of %d\n", sides[s]->name, mb[s], tps[s], failed, storm[s], scale.storm);
    }
    // Against 100 MB/s and 1000 transfers per second from tftpd-hpa, hvbootd needs 90 and 500. The
    // storm goal is absolute: one client without an answer misses it.
    const bool goals = mb[0] >= 0.9 * mb[1] && tps[0] >= 0.5 * tps[1] && storm[0] == scale.storm;
    printf("ratios: fetch %.2f (goal 0.9), transfers %.2f (goal 0.5), storm %d/%d (goal all)\n", mb[0] / mb[1],
           tps[0] / tps[1], storm[0], scale.storm);
    // The smoke run checks that everything works, not the figures of a
    // shared machine.
    if (mb[0] <= 0 || tps[0] <= 0 || mb[1] <= 0 || tps[1] <= 0) return 1;
    return smoke || goals ? 0 : 2;
}
