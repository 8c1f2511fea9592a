// End to end, with the real daemon, the real hvdm with its test module and a
// device that runs the handshake: sessions and displays find each other
// again after a display dies, after the daemon is killed and restarted, and
// after the system bus restarts.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "build_tree.h"
#include "bus_names.h"
#include "bus_restart.h"
#include "daemon_start.h"
#include "device_test_client.h"
#include "dm_sandbox.h"
#include "link_device.h"
#include "netapi/message.h"
#include "raw_client.h"
#include "records/identity.h"

namespace {

using namespace hvdm_test;

constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
// Serial "0001234" on head 0 gives station 1234, station id 4936.
constexpr const char* kSerial = "0001234";
constexpr uint32_t kStation = 4936;
constexpr const char* kOtherSerial = "0001235";

size_t count_in_log(const Sandbox& box, const std::string& message) {
    const std::vector<SyslogRecord> log = box.Log();
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const SyslogRecord& r) { return r.message == message; }));
}

// Lines of a /proc/sysvipc table below its heading: the IPC objects left.
size_t ipc_objects(const Sandbox& box, const std::string& table) {
    std::istringstream lines(box.ReadFile("/proc/sysvipc/" + table));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += !line.empty();
    return count > 0 ? count - 1 : 0;
}

class DisplayRecovery : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    }

    Process StartLtsd() {
        Process daemon = spawn_hvltsd(box_);
        EXPECT_TRUE(wait_for_hvltsd(box_)) << daemon.Stderr();
        return daemon;
    }

    // Connects a device that runs the handshake, so that its link process
    // creates, starts and shows its own session; answers that link.
    int ConnectDevice(const std::string& serial, std::unique_ptr<hvdev::DeviceTestClient>& device) {
        return hvltsd_test::connect_link_device(box_, hvltsd_pid(box_), serial, device);
    }

    // Whether some session shows `display`, as its link reports it.
    bool DisplayShown(int display) {
        RawClient requests(box_.ConnectTcp(kNetApiPort));
        return requests.Result(build_get_session_info(static_cast<uint32_t>(display), 4096)) == 0;
    }

    size_t SessionCount() {
        RawClient requests(box_.ConnectTcp(kNetApiPort));
        if (requests.Result(build_get_session_records(0, 4096)) != 0) return SIZE_MAX;
        const uint32_t size = decode_reply(requests.Last())->data_size;
        for (size_t count = 0; count <= 255; ++count) {
            if (session_list_size(static_cast<uint16_t>(count)) == size) return count;
        }
        return SIZE_MAX;
    }

    // The display processes that hvdm runs now.
    std::vector<int> DisplayProcesses() { return ChildrenOf(DaemonPid()); }

    // A device that gets a session and its display: the daemon serves devices.
    void ExpectANewDeviceGetsADisplay(const std::string& serial, int display) {
        std::unique_ptr<hvdev::DeviceTestClient> device;
        ASSERT_GT(ConnectDevice(serial, device), 0);
        EXPECT_TRUE(wait_until([&] { return DisplayShown(display); }, 30s)) << ReadFile(kCalls);
        EXPECT_EQ(DisplayProcesses().size(), 1u);
        device->Close();
        EXPECT_TRUE(wait_until([&] { return DisplayProcesses().empty() && SessionCount() == 0; }, 30s));
    }
};

// An X server that dies under a live session (here the module's display
// process): the session ends as when its display fails to start, nothing of
// it stays, and no stop goes out for a number that hvdm may hand on.
TEST_F(DisplayRecovery, ADisplayThatEndsUnderItsSessionEndsTheSession) {
    struct Case {
        const char* label;
        int signal;  // SIGTERM: the module tells of its end; SIGKILL: hvdm does
    };
    const Case cases[] = {{"terminated", SIGTERM}, {"killed", SIGKILL}};
    Process display_manager = StartDaemon();
    Process daemon = StartLtsd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawClient watcher(box_.ConnectTcp(kNetApiPort));
        ASSERT_EQ(watcher.Result(register_request(kNetApiSessionEventsKey)), 0);
        std::unique_ptr<hvdev::DeviceTestClient> device;
        const int link = ConnectDevice(kSerial, device);
        ASSERT_GT(link, 0);
        ASSERT_TRUE(wait_until([&] { return DisplayShown(100); }, 30s)) << ReadFile(kCalls);
        ASSERT_EQ(DisplayProcesses().size(), 1u);
        const size_t stops_before = count_in_log(box_, "dmclient: dm_stop_display(:100)");

        box_.Run({"kill", "-" + std::to_string(c.signal), std::to_string(DisplayProcesses().front())});

        std::vector<uint32_t> events;
        for (const SeenNotification& seen : notifications_until_removed(watcher, 30s)) {
            EXPECT_EQ(seen.station, kStation);
            events.push_back(seen.event);
        }
        EXPECT_EQ(events, (std::vector<uint32_t>{NETAPI_EVENT_SESSION_ADDED, NETAPI_EVENT_SESSION_STARTED,
                                                 NETAPI_EVENT_SESSION_STOPPED, NETAPI_EVENT_SESSION_REMOVED}));
        EXPECT_TRUE(device->WaitClosed(30s)) << "the device's link ends";
        EXPECT_TRUE(wait_until([&] { return children_of(box_, hvltsd_pid(box_)).empty(); }, 30s));
        EXPECT_EQ(SessionCount(), 0u);
        EXPECT_TRUE(wait_until([&] { return DisplayProcesses().empty(); }, 10s));
        EXPECT_TRUE(wait_until([&] { return ipc_objects(box_, "shm") == 0 && ipc_objects(box_, "msg") == 0; }, 10s))
            << box_.ReadFile("/proc/sysvipc/shm") << box_.ReadFile("/proc/sysvipc/msg");
        EXPECT_EQ(count_in_log(box_, "dmclient: dm_stop_display(:100)"), stops_before);

        ExpectANewDeviceGetsADisplay(kOtherSerial, 100);
    }
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon keeps running";
}

// A daemon killed outright leaves its displays with hvdm; the next one stops
// every display that it has no session for, and serves devices as before.
TEST_F(DisplayRecovery, TheDaemonAfterAKilledOneStopsTheDisplaysItHasNoSessionFor) {
    Process display_manager = StartDaemon();
    std::unique_ptr<hvdev::DeviceTestClient> device;
    {
        Process killed = StartLtsd();
        ASSERT_GT(ConnectDevice(kSerial, device), 0);
        ASSERT_TRUE(wait_until([&] { return DisplayShown(100); }, 30s)) << ReadFile(kCalls);
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.Wait(10s));
    }
    ASSERT_EQ(DisplayProcesses().size(), 1u);

    Process daemon = StartLtsd();
    EXPECT_TRUE(wait_until([&] { return DisplayProcesses().empty(); }, 30s)) << ReadFile(kCalls);
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.ident == "hvltsd" && r.message == "INFO: Display :100 has no session: stopped";
    }));
    ExpectANewDeviceGetsADisplay(kOtherSerial, 100);
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon keeps running";
}

// The system bus restarts under the daemon: it owns its names on the new bus
// (twice over), a session whose display went with hvdm meanwhile is ended,
// and once hvdm is back a device gets a display again.
TEST_F(DisplayRecovery, AfterABusRestartTheDaemonServesItsNamesAgain) {
    Process display_manager = StartDaemon();
    Process daemon = StartLtsd();
    const int daemon_pid = hvltsd_pid(box_);
    std::unique_ptr<hvdev::DeviceTestClient> device;
    ASSERT_GT(ConnectDevice(kSerial, device), 0);
    ASSERT_TRUE(wait_until([&] { return DisplayShown(100); }, 30s)) << ReadFile(kCalls);

    std::optional<Process> bus;
    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        bus.reset();
        bus = restart_system_bus(box_);
        ASSERT_TRUE(bus_serves(box_)) << bus->Stderr();
        EXPECT_TRUE(wait_until(
            [&] {
                return box_.NamePid(kTerminalServerName) == daemon_pid &&
                       box_.NamePid(kStationServerName) == daemon_pid && box_.NamePid(kSystemServerName) == daemon_pid;
            },
            60s));
        Process call = box_.Run({"dbus-send", "--system", "--print-reply", "--dest=com.Halvermoot.StationServer",
                                 "/com/Halvermoot/StationServer", "com.Halvermoot.StationServer.GetSessionList"});
        EXPECT_EQ(call.Wait(0ms), 0) << call.Stderr();
        // Once per change of state, not once per try.
        EXPECT_EQ(count_in_log(box_, "WARN: Connection to the system bus lost: connecting again"),
                  static_cast<size_t>(restart));
        EXPECT_EQ(count_in_log(box_, "INFO: Connected to the system bus again: its names are ours"),
                  static_cast<size_t>(restart));
    }
    // hvdm ended with the bus, and its display with it: no display runs, and
    // the session that showed it is gone.
    EXPECT_TRUE(wait_until([&] { return pids_named(box_, "hvdm").empty(); }, 30s));
    EXPECT_TRUE(wait_until([&] { return SessionCount() == 0; }, 30s));
    EXPECT_TRUE(device->WaitClosed(30s)) << "the device's link ends";

    // As a service manager would, hvdm is started again.
    display_manager.Wait(0ms);
    Process restarted = StartDaemon();
    ExpectANewDeviceGetsADisplay(kOtherSerial, 100);
    EXPECT_FALSE(daemon.Wait(0ms)) << "the daemon keeps running";
}

}  // namespace
