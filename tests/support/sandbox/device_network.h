// A network for simulated devices beside a sandbox: a second private network
// namespace joined to the sandbox's own by a veth pair, so that discovery
// traffic (broadcast, multicast, range scans) crosses a real link and never
// reaches a host interface.
//
//   hvtest::Sandbox box;
//   hvtest::DeviceNetwork net(box, {"10.99.0.2", "10.99.0.3"});
//   auto devices = net.Spawn({hvtest::Binary("hv-devsim"), ...});
//   box.Fork() ... hvtest::require_private_network(); sendto(255.255.255.255) ...
#pragma once

#include <string>
#include <vector>

#include "sandbox.h"

namespace hvtest {

constexpr const char* kDeviceNetns = "hvdevices";
constexpr const char* kSandboxVeth = "hvsim0";
constexpr const char* kDeviceVeth = "hvsim1";
constexpr const char* kSandboxVethAddress = "10.99.0.1";

class DeviceNetwork {
public:
    // Makes the pair: 10.99.0.1/24 on the sandbox's side, with routes that
    // carry 255.255.255.255 and 224.0.0.0/4 over it; each of
    // `device_addresses` (10.99.0.2-254) on the devices' side, loopback up
    // there. Throws std::runtime_error naming the step that failed. The
    // namespace and the pair end with the sandbox.
    explicit DeviceNetwork(Sandbox& box, const std::vector<std::string>& device_addresses = {"10.99.0.2"});

    // Starts a program in the devices' namespace.
    Process Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

private:
    Sandbox& box_;
};

// True when the calling process's network namespace has no interface but
// loopback and the test pair; any other interface means it is the host's
// (or reaches it), and `why` then names that interface.
bool network_is_private(std::string* why = nullptr);

// Called before any broadcast, multicast or range test sends: throws
// std::runtime_error when network_is_private() is false.
void require_private_network();

}  // namespace hvtest
