// The StationServer's Notify from the real hvltsd in a private sandbox:
// session events raised on the request server's reader threads at once
// give one signal each, while the daemon goes on serving bus calls.
#include <atomic>
#include <thread>

#include "api_server_fixture.h"

using namespace hvtest;

namespace {

class StationNotify : public ApiServerFixture {
protected:
    // The signal counter, listening once it answers.
    Process StartProbe(int expected, int quiet_ms) {
        Process probe = box_.Spawn({Binary("hv-notify-probe"), std::to_string(expected), std::to_string(quiet_ms)});
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (probe.Stdout().find("ready") == std::string::npos && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_NE(probe.Stdout().find("ready"), std::string::npos) << probe.Stderr();
        return probe;
    }
};

constexpr int kThreads = 4;
constexpr int kEventsPerThread = 250;

// A network session of `station`, made and then started again and again by
// one local client: each request raises one session event.
void raise_events(const Sandbox& box, uint32_t station, std::atomic<int>& failures) {
    in_sandbox_network(box, [&] {
        CliTcp client(10s);
        if (!client.Connect("127.0.0.1", kNetApiPort)) {
            ++failures;
            return;
        }
        const auto bytes = record_bytes(network_device_record(station));
        if (client.CreateSession(0, 0, 1, 0, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) ++failures;
        // The first start succeeds, the others are refused; each is an event.
        for (int event = 1; event < kEventsPerThread; ++event) client.StartSession(SESSION_KEY_STATION, station);
    });
}

TEST_F(StationNotify, EventsFromManyThreadsGiveOneSignalEachWhileCallsAreServed) {
    constexpr int kExpected = kThreads * kEventsPerThread;
    Process probe = StartProbe(kExpected, 3000);

    std::atomic<int> failures{0};
    std::vector<std::thread> raisers;
    for (uint32_t t = 0; t < kThreads; ++t) {
        raisers.emplace_back([&, t] { raise_events(box_, 101 + t, failures); });
    }
    // The bus goes on answering while the events pour in.
    int served = 0;
    for (int call = 0; call < 5; ++call) {
        const ApiReply reply = Station("GetStationList");
        if (reply.status == 0 && !reply.values.empty() && reply.values[0] == bus_int(0)) ++served;
    }
    for (auto& raiser : raisers) raiser.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(served, 5);

    ASSERT_TRUE(probe.Wait(150s).has_value());
    EXPECT_EQ(probe.Stdout(), "ready\n" + std::to_string(kExpected) + " 0\n") << probe.Stderr();
    EXPECT_EQ(Station("GetStationList").values.back(), bus_int(kThreads));
    EXPECT_TRUE(DaemonAlive());
}

TEST_F(StationNotify, CallsThatChangeTheSessionListAreAnnounced) {
    MakeSession("/usr/bin/xterm");  // before the probe listens
    Process probe = StartProbe(2, 2000);
    // A log-in raises only the signal; closing stops the session (one
    // signal) and removes it (a local notification only).
    ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:nobody"}).status, 0);
    EXPECT_EQ(Station("CloseSession", {station_arg(44)}).values, std::vector{bus_int(0)});
    ASSERT_TRUE(probe.Wait(60s).has_value());
    EXPECT_EQ(probe.Stdout(), "ready\n2 0\n") << probe.Stderr();
}

}  // namespace
