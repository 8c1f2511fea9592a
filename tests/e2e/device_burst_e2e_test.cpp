// Every device of a site arrives at once, as after a power cut: each gets a
// session with a display, and once they have all left, nothing of theirs is
// left in the sandbox.
#include <gtest/gtest.h>

#include "device_burst.h"

namespace {

using namespace std::chrono_literals;

TEST(DeviceBurstE2E, EightyDevicesAtOnceAllGetSessionsAndLeaveNothing) {
    constexpr size_t kDevices = 80;
    hvtest::Sandbox box;
    std::optional<hvtest::Process> hvdm, hvltsd;
    const std::optional<std::string> failed = device_burst::start_daemons(box, hvdm, hvltsd);
    ASSERT_FALSE(failed) << *failed;
    const device_burst::Leftovers before = device_burst::leftovers(box);
    EXPECT_EQ(before.display_processes, 0u);

    auto devices = device_burst::connect_at_once(box, kDevices, 3000);
    EXPECT_EQ(device_burst::accepted(devices), kDevices) << "handshakes accepted";
    // Alone this takes seconds; a shared machine far over its cores can take minutes.
    EXPECT_TRUE(hvtest::wait_until([&] { return device_burst::started_sessions(box) == kDevices; }, 240s))
        << device_burst::started_sessions(box) << " sessions started; the log:\n"
        << device_burst::log_summary(box);
    size_t told_failure = 0;
    for (const auto& device : devices) told_failure += device && device->WaitForCriticalText(0ms).has_value();
    EXPECT_EQ(told_failure, 0u) << "devices told a failure";
    // What "nothing left" is counted against: per device a session process
    // and a stand-in server, a video segment, a station queue and the link's
    // input endpoints.
    const device_burst::Leftovers during = device_burst::leftovers(box);
    EXPECT_EQ(during.display_processes, 2 * kDevices);
    EXPECT_EQ(during.segments, before.segments + kDevices);
    EXPECT_EQ(during.queues, before.queues + kDevices);
    EXPECT_GE(during.fifos, before.fifos + kDevices) << device_burst::describe(during);

    for (auto& device : devices) {
        if (device) device->Close();
    }
    EXPECT_TRUE(hvtest::wait_until([&] { return ListSessions(box).empty(); }, 120s));
    EXPECT_TRUE(hvtest::wait_until([&] { return device_burst::leftovers(box) == before; }, 120s))
        << "before: " << device_burst::describe(before)
        << "; after: " << device_burst::describe(device_burst::leftovers(box));
    EXPECT_FALSE(hvltsd->Wait(0ms)) << "hvltsd keeps running";
    EXPECT_FALSE(hvdm->Wait(0ms)) << "hvdm keeps running";
}

}  // namespace
