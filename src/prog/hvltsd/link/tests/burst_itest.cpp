// Devices that arrive together, each from its own address as real ones do:
// every one gets its link and its session, none is turned away. No latency
// is asserted here (that is the handshake bench's); the bounds are generous.
#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "link_itest_support.h"
#include "linkwire/control_messages.h"

namespace {

using namespace linkitest;

constexpr int kBurst = 12;

struct Arrival {
    std::unique_ptr<hvdev::DeviceTestClient> device;
    hvdev::HandshakeResult result;
};

class LinkBurst : public DeviceLink {
protected:
    // Device `index`: its own loopback address and serial number (so its own station).
    Arrival Arrive(int index) {
        Arrival arrival;
        const std::string from = "127.0.3." + std::to_string(index + 1);
        const int fd = box_.ConnectTcp(kDevicePort, from.c_str());
        if (fd < 0) return arrival;
        arrival.device = std::make_unique<hvdev::DeviceTestClient>(fd);
        hvdev::DeviceProfile profile;
        char serial[16];
        snprintf(serial, sizeof serial, "%07d", 3000 + index);
        profile.descriptor.serial = serial;
        arrival.result = arrival.device->Handshake(profile, {}, 120s);
        return arrival;
    }
};

TEST_F(LinkBurst, EveryDeviceOfABurstGetsItsSession) {
    std::vector<std::future<Arrival>> arriving;
    for (int i = 0; i < kBurst; ++i) arriving.push_back(std::async(std::launch::async, [this, i] { return Arrive(i); }));
    std::vector<Arrival> arrivals;
    for (auto& arrival : arriving) arrivals.push_back(arrival.get());

    for (int i = 0; i < kBurst; ++i) {
        const Arrival& arrival = arrivals[static_cast<size_t>(i)];
        ASSERT_TRUE(arrival.device) << i << ": no connection";
        EXPECT_TRUE(arrival.result.accepted) << i << ": " << arrival.result.failure << arrival.result.critical_text;
    }
    // A running link answers a ping.
    static_assert(linkwire::kCmdPing == 0x107);
    const std::vector<uint8_t> ping{0x07, 0x01, 0, 0, 'b', 'u', 'r', 's', 't'};
    for (int i = 0; i < kBurst; ++i) {
        auto& device = *arrivals[static_cast<size_t>(i)].device;
        ASSERT_TRUE(device.SendControl(ping)) << i;
        EXPECT_TRUE(device.WaitForControl(linkwire::kCmdPong, 60s)) << i << ": no session answers";
    }
    EXPECT_EQ(LinkPids().size(), static_cast<size_t>(kBurst)) << "one link process each";
    for (const SyslogRecord& r : box_.Log()) {
        EXPECT_EQ(r.message.find("a new connection is refused"), std::string::npos) << r.message;
    }
}

}  // namespace
