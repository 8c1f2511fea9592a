// The handshake and the control slot of the real hvltsd, with the device
// test client: acceptance, each refusal with its text and a clean link exit,
// pings, a property request relayed through the station's message queue,
// the USB attach request, and the handshake's two limits.
#include <fcntl.h>
#include <sched.h>
#include <sys/msg.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "kdrv/station_queue.h"
#include "link/handshake/server_handshake.h"
#include "link/session/control_messages.h"
#include "link/testing/frame_builder.h"
#include "link/testing/handshake_cases.h"
#include "link/testing/test_names.h"
#include "link_itest_support.h"
#include "linkwire/control_messages.h"
#include "linkwire/server_messages.h"
#include "process_group.h"

namespace {

using namespace linkitest;
using hvdev::DeviceProfile;
using hvdev::DeviceTestClient;
using hvdev::HandshakeFaults;
using namespace handshake_cases;

// Station id of the default test device: serial "0001234", head 0.
constexpr key_t kTestStation = 4936;

// Runs `work` on a thread inside the sandbox's IPC namespace.
template <typename Work>
void InSandboxIpc(const Sandbox& box, Work work) {
    // setns moves only the calling thread, so the switch happens on a short-lived one and the
    // test's own thread keeps its namespace. A failed ASSERT returns from this lambda alone:
    // `work` is then skipped and the test goes on, so callers check the result themselves, as with
    // a queue still at -1.
    std::thread worker([&] {
        std::string ns = "/proc/" + std::to_string(box.InitPid()) + "/ns/ipc";
        int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWIPC), 0);
        close(fd);
        work();
    });
    // Callers let `work` write to their locals by reference and read them right after, which needs
    // the thread to have ended here.
    worker.join();
}

class LinkControl : public DeviceLink {};

TEST_F(LinkControl, AcceptedDeviceGetsPongsAndServerPings) {
    auto [device, pid] = AcceptedDevice();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(LoggedBy(pid, "Device 127.0.0.1 accepted as station 4936"));
    // Taken once acceptance has been logged, so some of the link's quiet time may already be over;
    // the lower bound below is therefore 4 seconds, not 5.
    auto started = std::chrono::steady_clock::now();

    std::vector<uint8_t> ping = ControlBody(linkwire::kCmdPing, 20);
    ASSERT_TRUE(device->SendControl(ping));
    auto pong = device->WaitForControl(linkwire::kCmdPong, 30s);
    ASSERT_TRUE(pong);
    // The first four bytes are the command word and differ between ping and pong; the 20 filler
    // bytes after it must come back unchanged.
    EXPECT_EQ(std::vector(pong->body.begin() + 4, pong->body.end()), std::vector(ping.begin() + 4, ping.end()));
    ASSERT_TRUE(device->SendControl(ControlBody(linkwire::kCmdPong, 4)));  // answered by nothing

    // The link pings only after about five quiet seconds: never early, and
    // late only as far as a loaded machine makes it.
    auto server_ping = device->WaitForControl(linkwire::kCmdPing, 60s);
    ASSERT_TRUE(server_ping);
    EXPECT_GE(server_ping->at - started, 4s);
    // The command word 0x107 in little-endian order, then the text with its closing NUL.
    EXPECT_EQ(server_ping->body, (std::vector<uint8_t>{0x07, 0x01, 0, 0, 'P', 'i', 'n', 'g', 0}));
    // Also covers the pong sent above: an answer to it would still be waiting on the control slot.
    EXPECT_TRUE(device->Pending(linkwire::kControlSlot).empty());
    EXPECT_EQ(ErrorsOf(pid), std::vector<std::string>{});
}

TEST_F(LinkControl, PropertyRequestIsRelayedThroughTheStationQueue) {
    int queue = -1;
    // The queue's key is the station id. Creating it before the device connects means it is there
    // when the link comes up.
    InSandboxIpc(box_, [&] { queue = msgget(kTestStation, IPC_CREAT | 0600); });
    ASSERT_GE(queue, 0);
    DeviceProfile profile;
    auto [device, pid] = AcceptedDevice(profile);
    ASSERT_GT(pid, 0);

    // The daemon's request for the MAC address: the command and a property record.
    linkwire::PropertyRecord record{};
    record.property_id = linkwire::kPropertyMacAddress;
    record.value = 12;
    StationQueueMessage request{};
    // Both directions share one queue and differ by message type, so the msgrcv below, which asks
    // for the other type, cannot take this request back.
    request.type = STATION_QUEUE_TO_DEVICE;
    linkwire::PutU32(std::span(request.data), 0, linkwire::kCmdPropertyRequest);
    linkwire::PutBytes(std::span(request.data), 4, linkwire::RecordBytes(record));
    // The size given to msgsnd leaves out the type field: it counts the command word and the
    // record only.
    InSandboxIpc(box_, [&] { ASSERT_EQ(msgsnd(queue, &request, 4 + sizeof record, IPC_NOWAIT), 0); });

    ASSERT_TRUE(device->WaitForControl(linkwire::kCmdPropertyRequest, 3s)) << "protected, and answered by the device";
    StationQueueMessage reply{};
    ssize_t length = -1;
    InSandboxIpc(box_, [&] {
        ASSERT_TRUE(wait_until(
            [&] {
                // IPC_NOWAIT makes an empty queue return -1 at once, so wait_until can give up
                // after 5 seconds where a blocking call would hang the test.
                length = msgrcv(queue, &reply, STATION_QUEUE_DATA_SIZE, STATION_QUEUE_TO_DAEMON, IPC_NOWAIT);
                return length >= 0;
            },
            5s));
    });
    ASSERT_EQ(length, static_cast<ssize_t>(4 + sizeof record + linkwire::kMacDataSize));
    uint32_t command = 0;
    linkwire::GetU32(std::span(reply.data), 0, command);
    EXPECT_EQ(command, linkwire::kCmdPropertyReply);
    linkwire::PropertyRecord answered{};
    linkwire::GetBytes(std::span(reply.data), 4, linkwire::RecordBytes(answered));
    EXPECT_EQ(answered.property_id, linkwire::kPropertyMacAddress);
    EXPECT_EQ(answered.result, linkwire::kPropertyResultSuccess);
    auto mac = linkwire::MacData(*profile.mac);
    // What follows the command word and the record must be the MAC data of the same profile the
    // device was connected with.
    EXPECT_EQ(std::vector(reply.data + 4 + sizeof record, reply.data + length), std::vector(mac.begin(), mac.end()));
}

TEST_F(LinkControl, HostileBusIdReachesTheAttachToolAsOneArgument) {
    box_.WriteFile("/usr/sbin/usbip",
                   "#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > /tmp/usbip.args.new\n"
                   "mv /tmp/usbip.args.new /tmp/usbip.args\n");  // whole, never half written
    std::string tool = box_.Path("/usr/sbin/usbip");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    auto [device, pid] = AcceptedDevice();
    ASSERT_GT(pid, 0);

    // Blanks, quotes, a semicolon, a pipe and command substitutions: a shell in the path would
    // split this text or run parts of it.
    const std::string bus_id = "1-1.2; rm -rf \"/\" 'x' $(reboot) `id` | cat";
    std::vector<uint8_t> body = ControlBody(linkwire::kCmdUsbAttach);
    for (char c : bus_id) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    ASSERT_TRUE(device->SendControl(body));
    std::string recorded;
    EXPECT_TRUE(wait_until(
        [&] {
            recorded = box_.ReadFile("/tmp/usbip.args");
            return !recorded.empty();
        },
        30s));
    // Three arguments: the option, the device's address and the whole bus id. The closing NUL of
    // the message is not part of the last one.
    EXPECT_EQ(recorded, "3\n--attach\n127.0.0.1\n" + bus_id + "\n");

    // A bus id the tool would read as an option never reaches it.
    fs::remove(box_.Path("/tmp/usbip.args"));
    // This body has no closing NUL, unlike the one above.
    std::vector<uint8_t> option = ControlBody(linkwire::kCmdUsbAttach);
    for (char c : std::string("--help")) option.push_back(static_cast<uint8_t>(c));
    ASSERT_TRUE(device->SendControl(option));
    EXPECT_TRUE(LoggedBy(pid, "USB attach request of 127.0.0.1 refused"));
    // Checked after the refusal is logged, when the link has already decided. The earlier record
    // was removed, so a file here could only come from this request.
    EXPECT_FALSE(fs::exists(box_.Path("/tmp/usbip.args")));
    // Refusing the request does not end the link.
    EXPECT_FALSE(device->WaitClosed(100ms));
}

TEST_F(LinkControl, SigtermEndsALinkWhileTheAttachToolHangs) {
    // The shell stays in `wait` on a 300-second child. It records its own pid, which the test
    // later uses as a process group id, so the tool has to lead a group of its own.
    box_.WriteFile("/usr/sbin/usbip", "#!/bin/sh\nsleep 300 &\necho $$ > /tmp/usbip.group\nwait\n");
    ASSERT_EQ(chmod(box_.Path("/usr/sbin/usbip").c_str(), 0755), 0);
    auto [device, pid] = AcceptedDevice();
    ASSERT_GT(pid, 0);
    std::vector<uint8_t> body = ControlBody(linkwire::kCmdUsbAttach);
    for (char c : std::string("1-1")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    ASSERT_TRUE(device->SendControl(body));
    std::string group;
    // The signal must arrive while the tool is running, so the test waits until the script has
    // written its file.
    ASSERT_TRUE(wait_until([&] { return !(group = box_.ReadFile("/tmp/usbip.group")).empty(); }, 10s));

    // The link still answers while the tool runs.
    ASSERT_TRUE(device->SendControl(ControlBody(linkwire::kCmdPing, 4)));
    EXPECT_TRUE(device->WaitForControl(linkwire::kCmdPong, 5s));

    ASSERT_EQ(kill(HostPid(pid), SIGTERM), 0);
    // Closing within 5 seconds shows that the link does not sit out the tool's 300-second sleep.
    EXPECT_TRUE(device->WaitClosed(5s));
    EXPECT_TRUE(EndedCleanly(pid));
    // The tool and what it started end with the link.
    EXPECT_TRUE(wait_until([&] { return !process_group_alive(std::stoi(group), box_.Path("/proc")); }, 5s));
}

class LinkRefusal : public DeviceLink, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LinkRefusal, EndsWithItsTextAndACleanExit) {
    auto [device, pid] = ConnectDevice();
    ASSERT_GT(pid, 0);
    std::string text = GetParam().device(*device);
    // Cases that only send bytes return an empty text, and the refusal is read here. Handshake
    // cases have already taken it from the connection. A text that never comes turns into "" and
    // fails the comparison.
    if (text.empty()) text = device->WaitForCriticalText(20s).value_or("");
    EXPECT_EQ(text, "TS ERROR: NEGOTIATION ERROR (" + std::to_string(GetParam().code) + ")");
    // The device is told only the code, while the log also carries the cause: for 127 key bits,
    // 'Invalid key bit count (127)'.
    EXPECT_TRUE(LoggedBy(pid, "TS ERROR: " + std::to_string(GetParam().code) + " '" + GetParam().logged + "'"));
    EXPECT_TRUE(device->WaitClosed(5s));
    EXPECT_TRUE(EndedCleanly(pid));
    // The connection has ended by now, so a zero wait is enough to look through what arrived.
    EXPECT_FALSE(device->WaitForControl(linkwire::kCmdSrvMsgB, 0ms));
}

// An empty last field expects '' in the log line. The bit count and the section byte cases share
// kNegCrypto, so only the logged text tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRefusal,
    ::testing::Values(
        Refusal{"CliMsgA of 29 bytes", [](auto& c) { return Raw(c, CliMsgAWith(29, 0x101, 4)); }, kNegCliMsgA, ""},
        Refusal{"simple CliMsgA with flags 0", [](auto& c) { return Raw(c, CliMsgAWith(28, 0x101, 0)); }, kNegCliMsgA,
                ""},
        Refusal{"plain handshake", PlainHandshake, kNegPlainCliMsgB, ""},
        Refusal{"key bit count 127", [](auto& c) { return FailedHandshake(c, {}, KeyBits(127)); }, kNegCrypto,
                "Invalid key bit count (127)"},
        Refusal{"a changed section byte", [](auto& c) { return FailedHandshake(c, {}, FlippedSectionByte()); },
                kNegCrypto, ""},
        Refusal{"a wrong system secret", [](auto& c) { return FailedHandshake(c, WrongSecret(), {}); }, kNegCheckValue,
                ""},
        Refusal{"no MAC address", [](auto& c) { return FailedHandshake(c, NoMac(), {}); }, kNegMacRequest, ""}),
    HV_CASE_NAMES);

class LinkLimits : public DeviceLink {
protected:
    // Both values return in the expectations below: the limit 2 in the daemon's refusal line, the
    // timeout 3 in the link's.
    std::string KorrelConf() override { return "[devicelink]\nHandshakeTimeout=3\nHandshakeLimit=2\n"; }
};

TEST_F(LinkLimits, SilentDevicesTimeOutAndCannotCrowdOutOthers) {
    // These devices connect and send nothing, so each holds one of the two handshake places until
    // its time is up.
    auto [first, first_pid] = ConnectDevice();
    auto [second, second_pid] = ConnectDevice();
    ASSERT_GT(first_pid, 0);
    ASSERT_GT(second_pid, 0);

    // Two links are in their handshake: a third connection is closed at once.
    int third = Connect();
    EXPECT_TRUE(ClosedByLink(third, 2s));
    // The daemon logs this itself, and the count of link processes stays at two: the third
    // connection gets none.
    EXPECT_TRUE(LoggedBy(DaemonPid(), "2 devices are in their handshake; a new connection is refused"));
    EXPECT_EQ(LinkPids().size(), 2u);

    for (auto* device : {first.get(), second.get()}) {
        // A timeout is reported to the device with code 0. Waiting 6 seconds leaves room beyond
        // the 3-second limit.
        EXPECT_EQ(device->WaitForCriticalText(6s).value_or(""), "TS ERROR: NEGOTIATION ERROR (0)");
        EXPECT_TRUE(device->WaitClosed(2s));
    }
    EXPECT_TRUE(LoggedBy(first_pid, "did not finish its handshake within 3 seconds"));
    EXPECT_TRUE(EndedCleanly(first_pid));
    EXPECT_TRUE(EndedCleanly(second_pid));

    // Their time is up: the next device gets in, and keeps its link past the limit.
    auto [next, next_pid] = AcceptedDevice();
    ASSERT_GT(next_pid, 0);
    // 4 seconds is longer than the handshake timeout, so a timer left running after acceptance
    // would close the link here.
    EXPECT_FALSE(next->WaitClosed(4s));
}

class LinkAddressLimits : public DeviceLink {
protected:
    // The limit per address is below the global one: two connections from one host use up its
    // share while two of the four places remain free.
    std::string KorrelConf() override { return "[devicelink]\nHandshakeLimit=4\nHandshakeLimitPerAddress=2\n"; }
};

TEST_F(LinkAddressLimits, OneHostsSilentConnectionsLeaveRoomForOthers) {
    auto [first, first_pid] = ConnectDevice();
    auto [second, second_pid] = ConnectDevice();
    ASSERT_GT(first_pid, 0);
    ASSERT_GT(second_pid, 0);

    // The same host again and again: refused, and logged once for the interval.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(ClosedByLink(Connect(), 2s)) << i;
    EXPECT_TRUE(LoggedBy(DaemonPid(), "2 devices of 127.0.0.1 are in their handshake; a new connection is refused"));
    // The searched words occur in both refusal messages, so a refusal by the global limit would be
    // counted too. Ten refused connections must leave one line.
    size_t lines = 0;
    for (const SyslogRecord& r : box_.Log())
        lines += r.message.find("a new connection is refused") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(LinkPids().size(), 2u);

    // Another device still gets in while the global limit has room.
    auto [other, other_pid] = ConnectDevice("127.0.0.2");
    ASSERT_GT(other_pid, 0);
    EXPECT_EQ(Title(other_pid), "<- ip: 127.0.0.2");
    // Completing the handshake shows that the second host gets a working link, not merely an open
    // connection.
    auto result = other->Handshake();
    EXPECT_TRUE(result.accepted) << result.failure << result.critical_text;
}

}  // namespace
