// PING round trips to the request server on loopback: p50 and p99, first
// alone, then while 8 clients create, start and stop sessions.
//   netapi_ping_bench [pings]
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cnetapi.h"
#include "netapi/message_parser.h"
#include "netapi/request_builder.h"
#include "records/device_record.h"
#include "records/record_bytes.h"
#include "sys/log.h"

namespace {

using Clock = std::chrono::steady_clock;

// One blocking connection with at most one request outstanding. Neither the sequence number nor
// the parser is locked, so each thread needs a Client of its own.
class Client {
public:
    explicit Client(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed socket() leaves fd_ at -1, which makes connect() fail too, so this one check
        // covers both calls.
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            perror("connect");
            exit(1);
        }
    }
    ~Client() { close(fd_); }

    // Sends and waits for one message back.
    bool Transact(std::vector<uint8_t> request) {
        stamp_request(request, 1, sequence_++);
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return false;
        for (;;) {
            // The parser is asked before recv(), so a message left over from an earlier read is
            // returned without blocking. Any complete message counts as the answer; its sequence
            // number is not compared.
            if (parser_.Next()) return true;
            uint8_t buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            parser_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
        }
    }

private:
    int fd_ = -1;
    uint32_t sequence_ = 0;
    MessageParser parser_{kNetApiClientMessageLimit};
};

void report(const char* label, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    // Takes the sample at the rank rounded down, without interpolation: of 20000 sorted samples,
    // p50 reads index 9999 and p99 index 19799.
    const auto at = [&](double q) { return micros[static_cast<size_t>(q * static_cast<double>(micros.size() - 1))]; };
    printf("%-28s p50 %8.1f us   p99 %8.1f us   (%zu pings)\n", label, at(0.50), at(0.99), micros.size());
}

std::vector<double> ping(uint16_t port, int count) {
    Client client(port);
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        const auto begin = Clock::now();
        // A failed exchange ends the run early, and the ping count that report() prints then shows
        // fewer than asked for.
        if (!client.Transact(build_ping())) break;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    return micros;
}

std::vector<uint8_t> create_request(uint32_t station) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station;
    record.model_code = 3000;
    return *build_create_session(0, 0, 1, 0, record_bytes(record));
}

}  // namespace

int main(int argc, char** argv) {
    const int pings = argc > 1 ? atoi(argv[1]) : 20000;
    log_open("netapi_ping_bench", true, LOG_LEVEL_FAULT);
    NetApiServerOptions options;
    // The kernel picks a free port, so the benchmark can run beside a daemon that holds the usual
    // one.
    options.port = 0;
    options.session_environment.korrel_conf = "/nonexistent/korrel.conf";
    options.session_environment.create_video_device = [](const VideoDeviceRequest&, int* queue) {
        *queue = -1;
        return vdev_create(1, 4096);
    };
    // The server must be owned by a shared_ptr, because starting a channel calls
    // shared_from_this().
    auto api = std::make_shared<CNetApi>(options);
    api->Start();
    const uint16_t port = api->Port();
    // Start() returns true even when listening failed, so the port is what tells.
    if (port == 0) return 1;

    report("PING alone", ping(port, pings));

    std::atomic<bool> running{true};
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            // Each worker has its own connection and its own station, 100 to 107, so no worker
            // stops a session of another.
            Client client(port);
            const uint32_t station = 100 + w;
            while (running) {
                client.Transact(create_request(station));
                client.Transact(build_start_session(SESSION_KEY_STATION, station));
                client.Transact(build_stop_session(SESSION_KEY_STATION, station));
            }
        });
    }
    report("PING with 8 busy clients", ping(port, pings));
    // Workers test the flag only between rounds, so each finishes its three requests before it can
    // be joined.
    running = false;
    for (std::thread& worker : workers) worker.join();
    // The accepting channel holds a reference to the server, so letting go of `api` alone would
    // not end it.
    api->Stop();
    return 0;
}
