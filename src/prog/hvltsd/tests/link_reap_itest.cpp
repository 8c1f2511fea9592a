// End to end: a link process of the real daemon with a session
// and a display of the real hvdm ends. The daemon reaps it, stops the
// display once, removes the session and signals nobody.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "daemon_start.h"
#include "dm_sandbox.h"
#include "netapi/message.h"
#include "raw_client.h"
#include "records/device_record.h"
#include "records/identity.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
constexpr uint32_t kStation = 33;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::vector<uint8_t> create_request(pid_t link_pid, uint32_t station = kStation) {
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = station;
    record.link_pid = static_cast<uint32_t>(link_pid);
    record.model_code = 3000;
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    return *build_create_session(0, 0, 1, 0, record_bytes(record));
}

class LinkReap : public DmSandboxTest {
protected:
    // Connects a device and answers the link process it got.
    int ConnectDevice(int daemon_pid, int& device) {
        const std::vector<int> before = children_of(box_, daemon_pid);
        device = box_.ConnectTcp(kDevicePort);
        int link = -1;
        wait_until(
            [&] {
                for (int child : children_of(box_, daemon_pid)) {
                    if (std::find(before.begin(), before.end(), child) == before.end()) link = child;
                }
                return link > 0;
            },
            10s);
        return link;
    }
};

TEST_F(LinkReap, AnEndedLinkStopsItsDisplayOnceAndLosesItsSession) {
    InstallModule(HVDM_TEST_MODULE, "test");
    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    Process display_manager = StartDaemon();
    const std::optional<std::string> display = StartDisplay("33", "");
    ASSERT_TRUE(display);
    ASSERT_EQ(*display, ":100");

    Process daemon = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon.Stderr();
    const int daemon_pid = hvltsd_pid(box_);
    ASSERT_TRUE(tcp_listening(box_, kDevicePort)) << daemon.Stderr();

    // A device connection makes a real link process of this daemon.
    const int device = box_.ConnectTcp(kDevicePort);
    ASSERT_GE(device, 0);
    int link = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            auto children = children_of(box_, daemon_pid);
            if (children.size() == 1) link = children[0];
            return link > 0;
        },
        10s));

    RawClient requests(box_.ConnectTcp(kNetApiPort));
    RawClient watcher(box_.ConnectTcp(kNetApiPort));
    ASSERT_EQ(watcher.Result(register_request(kNetApiSessionEventsKey)), 0);
    ASSERT_EQ(requests.Result(create_request(link)), 0);
    ASSERT_EQ(requests.Result(build_start_session(SESSION_KEY_STATION, kStation)), 0);
    ASSERT_EQ(requests.Result(*build_set_display_number(kStation, 100)), kNetApiDisplaySet);
    ASSERT_EQ(requests.Result(build_stop_session(SESSION_KEY_PROCESS, 999999)), kNetApiStopNoMatch);

    close(device);  // the device goes away, and with it the link process

    std::vector<uint32_t> events;
    while (auto message = watcher.Read(10s)) {
        auto seen = as_notification(*message);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->station, kStation);
        events.push_back(seen->event);
        if (seen->event == NETAPI_EVENT_SESSION_REMOVED) break;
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
    InstallModule(HVDM_TEST_MODULE, "test");
    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    Process display_manager = StartDaemon();
    const uint32_t stations[] = {33, 34};
    for (uint32_t station : stations) ASSERT_TRUE(StartDisplay(std::to_string(station), ""));

    Process daemon = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon.Stderr();
    const int daemon_pid = hvltsd_pid(box_);
    RawClient requests(box_.ConnectTcp(kNetApiPort));
    std::vector<int> devices;
    for (uint32_t station : stations) {
        int device = -1;
        const int link = ConnectDevice(daemon_pid, device);
        ASSERT_GT(link, 0);
        devices.push_back(device);
        ASSERT_EQ(requests.Result(create_request(link, station)), 0);
        ASSERT_EQ(requests.Result(build_start_session(SESSION_KEY_STATION, station)), 0);
        ASSERT_EQ(requests.Result(*build_set_display_number(station, 100 + (station - 33))), kNetApiDisplaySet);
    }

    display_manager.Signal(SIGSTOP);
    for (int device : devices) close(device);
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
