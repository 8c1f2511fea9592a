/*
 * Joins a sandbox to a second network namespace by running the ip tool inside the sandbox one step
 * after another, and starts programs in that namespace. A failing step throws, so a constructed
 * object stands for a finished link. The guard functions are separate: they judge the network
 * namespace of whichever process calls them.
 */
#include "device_network.h"

#include <net/if.h>

#include <stdexcept>

namespace hvtest {
namespace {

void run(Sandbox& box, std::vector<std::string> argv) {
    Process step = box.Run(argv);
    if (step.Wait(std::chrono::milliseconds(0)) != 0) {
        std::string command;
        for (const auto& a : argv) command += a + " ";
        throw std::runtime_error("device network: " + command + "failed: " + step.Stderr());
    }
}

}  // namespace

DeviceNetwork::DeviceNetwork(Sandbox& box, const std::vector<std::string>& device_addresses) : box_(box) {
    // The namespace has to exist before the next step can place the peer end in it.
    run(box_, {"ip", "netns", "add", kDeviceNetns});
    run(box_, {"ip", "link", "add", kSandboxVeth, "type", "veth", "peer", "name", kDeviceVeth, "netns", kDeviceNetns});
    run(box_, {"ip", "addr", "add", std::string(kSandboxVethAddress) + "/24", "dev", kSandboxVeth});
    // The kernel refuses a route over a link that is down, so this comes before the routes.
    run(box_, {"ip", "link", "set", kSandboxVeth, "up"});
    // Limited broadcast and multicast have no route of their own otherwise.
    run(box_, {"ip", "route", "add", "255.255.255.255/32", "dev", kSandboxVeth});
    run(box_, {"ip", "route", "add", "224.0.0.0/4", "dev", kSandboxVeth});
    run(box_, {"ip", "-n", kDeviceNetns, "link", "set", "lo", "up"});
    for (const std::string& address : device_addresses) {
        run(box_, {"ip", "-n", kDeviceNetns, "addr", "add", address + "/24", "dev", kDeviceVeth});
    }
    run(box_, {"ip", "-n", kDeviceNetns, "link", "set", kDeviceVeth, "up"});
}

Process DeviceNetwork::Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    // ip netns exec replaces itself with the program, so signals and exit status of the returned
    // Process are the program's.
    std::vector<std::string> inside = {"ip", "netns", "exec", kDeviceNetns};
    inside.insert(inside.end(), argv.begin(), argv.end());
    return box_.Spawn(inside, options);
}

bool network_is_private(std::string* why) {
    struct if_nameindex* interfaces = if_nameindex();
    // A list that cannot be read counts as not private.
    if (!interfaces) {
        if (why) *why = "the interfaces cannot be listed";
        return false;
    }
    bool only_ours = true;
    for (struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
        const std::string name = i->if_name;
        // Both ends are accepted, so the check passes on either side of the link.
        if (name != "lo" && name != kSandboxVeth && name != kDeviceVeth) {
            if (why) *why = name;
            only_ours = false;
            break;
        }
    }
    if_freenameindex(interfaces);
    return only_ours;
}

void require_private_network() {
    std::string why;
    if (!network_is_private(&why)) {
        throw std::runtime_error("refused: this network namespace has interface " + why +
                                 "; discovery tests send only inside a sandbox");
    }
}

}  // namespace hvtest
