// Serves simulated devices on UDP: each on its own address (unicast), all of
// them on the wildcard address (broadcast and multicast probes), and the
// boot-server query on its own port. Every datagram received is logged.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clientlib/keld_device_key_mask.h"
#include "sim_device.h"

namespace devsim {

struct SimReceived {
    std::vector<std::uint8_t> bytes;  // as many as fitted (see length)
    std::size_t length = 0;           // the datagram's own length
    sockaddr_in source{};
    std::uint16_t local_port = 0;
    // The device whose own address received it; none for the wildcard and
    // boot-server sockets.
    std::optional<std::size_t> device;
};

struct SimulatorConfig {
    std::vector<SimDevice> devices;
    std::uint16_t device_port = kKeldDevicePort;
    std::optional<std::string> boot_server_name;  // answers the boot query when set
    std::uint16_t boot_port = kKeldBootServerPort;
    // Set: the boot server answers from this address (network byte order)
    // and names it in its answer, so that two servers can share a network.
    std::optional<std::uint32_t> boot_address;
    std::optional<KeldMaskSeeds> seeds;
};

class DeviceSimulator {
public:
    using Observer = std::function<void(const SimReceived&)>;

    // Binds every socket and starts serving; throws std::runtime_error
    // naming what failed. `observer` is called on the serving thread for
    // each datagram, after it is logged.
    explicit DeviceSimulator(SimulatorConfig config, Observer observer = {});
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    std::vector<SimReceived> received() const;
    bool wait_for(const std::function<bool(const SimReceived&)>& match, std::chrono::milliseconds timeout) const;
    // A copy of a device's state, with what set requests changed.
    SimDevice device(std::size_t index) const;

private:
    struct Socket {
        int fd = -1;
        std::optional<std::size_t> device;  // unicast socket of one device
        bool boot = false;
        int answer_fd = -1;  // where a boot answer goes out from, -1: this socket
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        int fd;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
    };

    void serve();
    void receive(const Socket& socket);
    void answer(std::size_t device, const std::vector<std::uint8_t>& request, const sockaddr_in& to);
    void answer_boot_query(const Socket& socket, const std::vector<std::uint8_t>& request, const sockaddr_in& to,
                           std::uint32_t local_address);
    void send_due();

    SimulatorConfig config_;
    std::vector<Socket> sockets_;
    std::vector<int> other_port_fds_;  // per device, for answers from another port
    std::vector<Pending> pending_;
    int stop_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<SimReceived> received_;
    Observer observer_;
    std::thread thread_;
};

}  // namespace devsim
