// End to end: a link process of the real daemon, with the session and the
// display of the real hvdm that it asked for itself, ends. The daemon reaps it, stops the
// display once, removes the session and signals nobody.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "link_device.h"
#include "netapi/message.h"
#include "raw_client.h"
#include "records/device_record.h"
#include "records/identity.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
// Serial "0001234" on head 0 gives station 1234, station id 4936.
constexpr const char* kSerial = "0001234";
constexpr uint32_t kStation = 4936;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class LinkReap : public DmSandboxTest {
protected:
    // Connects a device that runs the handshake, so that its link process
    // creates, starts and shows its own session; answers that link.
    int ConnectDevice(int daemon_pid, const std::string& serial, std::unique_ptr<hvdev::DeviceTestClient>& device) {
        return hvltsd_test::connect_link_device(box_, daemon_pid, serial, device);
    }

    // Whether some session shows `display`, as its link reports it.
    static bool DisplayShown(RawClient& requests, int display) {
        return requests.Result(build_get_session_info(static_cast<uint32_t>(display), 4096)) == 0;
    }
};

TEST_F(LinkReap, AnEndedLinkStopsItsDisplayOnceAndLosesItsSession) {
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    Process display_manager = StartDaemon();

    Process daemon = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon.Stderr();
    const int daemon_pid = hvltsd_pid(box_);
    ASSERT_TRUE(tcp_listening(box_, kDevicePort)) << daemon.Stderr();

    RawClient requests(box_.ConnectTcp(kNetApiPort));
    RawClient watcher(box_.ConnectTcp(kNetApiPort));
    ASSERT_EQ(watcher.Result(register_request(kNetApiSessionEventsKey)), 0);
    // The device's real link process creates and starts its session and
    // reports the display hvdm gave it.
    std::unique_ptr<hvdev::DeviceTestClient> device;
    const int link = ConnectDevice(daemon_pid, kSerial, device);
    ASSERT_GT(link, 0);
    ASSERT_TRUE(wait_until([&] { return DisplayShown(requests, 100); }, 30s)) << ReadFile(kCalls);
    ASSERT_EQ(requests.Result(build_stop_session(SESSION_KEY_PROCESS, 999999)), kNetApiStopNoMatch);

    // The link ends without a word to the daemon: only its reaping can stop the session.
    box_.Run({"sh", "-c", "kill -KILL " + std::to_string(link)});

    std::vector<uint32_t> events;
    for (const SeenNotification& seen : notifications_until_removed(watcher, 30s)) {
        EXPECT_EQ(seen.station, kStation);
        events.push_back(seen.event);
    }
    EXPECT_EQ(events, (std::vector<uint32_t>{NETAPI_EVENT_SESSION_ADDED, NETAPI_EVENT_SESSION_STARTED,
                                             NETAPI_EVENT_SESSION_STOPPED, NETAPI_EVENT_SESSION_REMOVED}));
    ASSERT_EQ(requests.Result(build_get_session_records(0, 4096)), 0);
    EXPECT_EQ(decode_reply(requests.Last())->data_size, session_list_size(0));

    ASSERT_TRUE(wait_until([&] { return count_of(ReadFile(kCalls), "stop 100 ") > 0; }, 10s)) << ReadFile(kCalls);
    std::this_thread::sleep_for(500ms);  // room for a second stop, which must not come
    EXPECT_EQ(count_of(ReadFile(kCalls), "stop 100 "), 1u) << ReadFile(kCalls);
    // hvdm ignores a stop of a display it no longer has: count the requests too.
    size_t stop_requests = 0;
    for (const SyslogRecord& r : box_.Log()) {
        stop_requests += r.message == "dmclient: dm_stop_display(:100)";
        // A stop that still knew the reaped id would have signalled it, and failed.
        EXPECT_EQ(r.message.find("Couldn't terminate"), std::string::npos) << r.raw;
    }
    EXPECT_EQ(stop_requests, 1u);
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon keeps running";
}

// hvdm hangs while devices go away: their displays' stops cannot get
// through then, and no stop may be lost for it; once hvdm answers again,
// every display is stopped.
TEST_F(LinkReap, StopsMadeWhileTheDisplayManagerHangsGetThroughOnceItAnswers) {
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    Process display_manager = StartDaemon();

    Process daemon = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon.Stderr();
    const int daemon_pid = hvltsd_pid(box_);
    RawClient requests(box_.ConnectTcp(kNetApiPort));
    std::vector<std::unique_ptr<hvdev::DeviceTestClient>> devices;
    // One after the other, so that each link's display is known before the next.
    const char* serials[] = {"0001234", "0001235"};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<hvdev::DeviceTestClient> device;
        ASSERT_GT(ConnectDevice(daemon_pid, serials[i], device), 0);
        devices.push_back(std::move(device));
        ASSERT_TRUE(wait_until([&] { return DisplayShown(requests, 100 + i); }, 30s)) << ReadFile(kCalls);
    }

    display_manager.Signal(SIGSTOP);
    for (auto& device : devices) device->Close();
    // Two requests went unanswered before hvdm goes on.
    ASSERT_TRUE(wait_until(
        [&] {
            auto log = box_.Log();
            return std::count_if(log.begin(), log.end(), [](const SyslogRecord& r) {
                       return r.message == "dmclient: dm_stop_display failed";
                   }) >= 2;
        },
        120s));
    display_manager.Signal(SIGCONT);

    EXPECT_TRUE(wait_until(
        [&] {
            const std::string calls = ReadFile(kCalls);
            return count_of(calls, "stop 100 ") == 1 && count_of(calls, "stop 101 ") == 1;
        },
        120s))
        << ReadFile(kCalls);
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon keeps running";
}

}  // namespace
