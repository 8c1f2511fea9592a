// A device of the device test client that runs the handshake with the daemon
// in a sandbox, for the tests that follow its link process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "daemon_start.h"
#include "device_test_client.h"
#include "sandbox.h"

namespace hvltsd_test {

// Connects a 1024x768x16 device with `serial` and runs its handshake, so
// that its link process creates, starts and shows its own session; answers
// that link's pid (-1 when none appeared within a generous bound).
inline int connect_link_device(hvtest::Sandbox& box, int daemon_pid, const std::string& serial,
                               std::unique_ptr<hvdev::DeviceTestClient>& device) {
    using namespace std::chrono_literals;
    const std::vector<int> before = hvtest::children_of(box, daemon_pid);
    const int fd = box.ConnectTcp(hvtest::kDevicePort);
    if (fd < 0) return -1;
    device = std::make_unique<hvdev::DeviceTestClient>(fd);
    hvdev::DeviceProfile profile;
    profile.descriptor.serial = serial;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    profile.descriptor.depth = 16;
    const hvdev::HandshakeResult handshake = device->Handshake(profile);
    EXPECT_TRUE(handshake.accepted) << handshake.failure << handshake.critical_text;
    int link = -1;
    hvtest::wait_until(
        [&] {
            for (int child : hvtest::children_of(box, daemon_pid)) {
                if (std::find(before.begin(), before.end(), child) == before.end()) link = child;
            }
            return link > 0;
        },
        10s);
    return link;
}

}  // namespace hvltsd_test
