// hv-devsim inside a sandbox's device network, and test code run inside the
// sandbox: the pieces every discovery integration test starts with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device_network.h"
#include "sandbox.h"

namespace devsim {

// Starts hv-devsim with `args` in the devices' namespace and waits until it
// is serving; throws std::runtime_error when it does not come up.
hvtest::Process start_devsim(hvtest::DeviceNetwork& network, const std::vector<std::string>& args);

// Runs `body` in a child inside the sandbox's namespaces, after the guard
// has checked that the network is private; its result (or 125 when the
// guard refuses, 124 on a time-out of 60 s).
int run_inside(const hvtest::Sandbox& box, const std::function<int()>& body);

// One answer a test received from a simulated device.
struct SimAnswer {
    std::vector<std::uint8_t> bytes;  // as many as fitted in 8,192
    std::string from;
    std::uint16_t port = 0;
};

// Sends `request` to `to`:`port` from a socket of its own (broadcast
// allowed) and collects answers until `expected` arrived or 10 s passed.
// For code that runs inside the sandbox.
std::vector<SimAnswer> ask(const std::vector<std::uint8_t>& request, const char* to, std::uint16_t port,
                           std::size_t expected);

}  // namespace devsim
