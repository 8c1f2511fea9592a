// The simulator's sockets, in a network namespace of this test's own on
// loopback: unicast answers come from the device's address, faults of
// transport show on the wire, and every datagram is logged with its length.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "clientlib/keld_replies.h"
#include "clientlib/keld_socket.h"
#include "device_simulator.h"

namespace devsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Each test gets a fresh client socket, so a late answer to one test cannot turn up in the next.
// The namespace is shared by the whole suite.
class SimulatorOnLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Port 1027 and 1283 of this namespace are ours alone.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "a private network namespace is needed: " << strerror(errno);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        // Loopback starts down in a new namespace; until it is up, no 127.x.x.x address can be
        // reached. The ioctl accepts any socket, so this one is used only to carry it.
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        ASSERT_EQ(ioctl(fd, SIOCSIFFLAGS, &request), 0);
        close(fd);
    }

    void SetUp() override {
        client_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client_, 0);
    }
    void TearDown() override { close(client_); }

    void send(const Bytes& bytes, const char* to, std::uint16_t port = kKeldDevicePort) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = inet_addr(to);
        ASSERT_EQ(sendto(client_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof at),
                  static_cast<ssize_t>(bytes.size()));
    }

    // None means a time-out or a failed receive. The time-out is only an upper bound when an
    // answer comes, but a test that expects silence waits for all of it.
    std::optional<std::pair<Bytes, sockaddr_in>> receive(std::chrono::milliseconds timeout = 10s) {
        pollfd readable{client_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        Bytes buffer(8192);
        auto got = keld_receive(client_, buffer);
        if (!got) return std::nullopt;
        buffer.resize(got->stored);
        return std::make_pair(buffer, got->from);
    }

    int client_ = -1;
};

SimulatorConfig two_devices() {
    SimulatorConfig config;
    config.devices = {sim_p610(inet_addr("127.0.0.2"), 1), sim_z610(inet_addr("127.0.0.3"), 2)};
    config.boot_server_name = "bootsrv-1";
    return config;
}

TEST_F(SimulatorOnLoopback, EachDeviceAnswersFromItsOwnAddressAndTheLogShowsTheRequest) {
    DeviceSimulator simulator(two_devices());
    send(keld_build_probe(325), "127.0.0.3");
    // A Z610 with default settings has three heads, so one probe brings three datagrams in the
    // order 1, 2, 3.
    for (std::uint32_t head : {1u, 2u, 3u}) {
        auto reply = receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->second.sin_addr.s_addr, inet_addr("127.0.0.3"));
        EXPECT_EQ(ntohs(reply->second.sin_port), kKeldDevicePort);
        EXPECT_EQ(keld_parse_info_reply(reply->first)->head_number, head);
    }
    EXPECT_FALSE(receive(200ms)) << "the P610 was not asked";

    auto log = simulator.received();
    // Requests are logged, not replies: one entry although three datagrams went out.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].bytes, keld_build_probe(325));
    EXPECT_EQ(log[0].device, 1u);
    EXPECT_EQ(log[0].source.sin_addr.s_addr, inet_addr("127.0.0.1"));
}

TEST_F(SimulatorOnLoopback, SetRequestsAreKeptAcrossRequests) {
    DeviceSimulator simulator(two_devices());
    // The simulator refuses a set-info request whose identity words are not the device's, so they
    // are taken from the device itself.
    const KeldIdentityWords identity = simulator.device(0).identity();
    send(*keld_build_set_info(5, identity, {.field_mask = kKeldSetName, .name = "lobby"}), "127.0.0.2");
    // Waiting for this answer makes sure the change is applied before the probe is sent. It may
    // still be a refusal; the name in the probe's reply is what proves success.
    ASSERT_TRUE(receive());
    send(keld_build_probe(6), "127.0.0.2");
    auto reply = receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(keld_parse_info_reply(reply->first)->name, "lobby");
    EXPECT_EQ(simulator.device(0).name, "lobby");
}

TEST_F(SimulatorOnLoopback, LateAndOtherPortAnswers) {
    SimulatorConfig config = two_devices();
    // Faults are keyed by request type, so each of the two requests below meets just one of them.
    // They are set before the configuration is moved into the simulator.
    config.devices[0].faults[kKeldTypeGetServerNames] = {.from_other_port = true};
    config.devices[0].faults[kKeldTypeGetGroupNames] = {.delay = 400ms};
    DeviceSimulator simulator(std::move(config));

    send(keld_build_get_server_names(), "127.0.0.2");
    auto reply = receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->second.sin_addr.s_addr, inet_addr("127.0.0.2"));
    EXPECT_NE(ntohs(reply->second.sin_port), kKeldDevicePort);

    send(keld_build_get_group_names(), "127.0.0.2");
    // 100 ms of silence against a delay of 400 ms leaves 300 ms of slack for a slow machine.
    EXPECT_FALSE(receive(100ms)) << "not yet";
    EXPECT_TRUE(receive(10s)) << "but later";
}

TEST_F(SimulatorOnLoopback, BootServerAnswersWithTheAddressThatReceivedTheQuery) {
    DeviceSimulator simulator(two_devices());
    send(keld_build_boot_query(), "127.0.0.1", kKeldBootServerPort);
    auto reply = receive();
    ASSERT_TRUE(reply);
    auto server = keld_parse_boot_answer(reply->first);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->name, "bootsrv-1");
    EXPECT_EQ(server->server_address, inet_addr("127.0.0.1"));

    send(Bytes(20, 0), "127.0.0.1", kKeldBootServerPort);
    EXPECT_FALSE(receive(300ms)) << "no 3 at 8: no answer";
}

}  // namespace
}  // namespace devsim
