// The sessions page's refresh over the bus: GetSessionList and one
// GetTerminalInformation per session, for 255 sessions of the bus stand-in,
// as a ratio to as many empty method calls on the same bus.
//
//   hvclientlib_dbus_session_list_bench [rounds]
#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/record_list_reader.h"
#include "standin_bench_run.h"
#include "station_client.h"
#include "system_server_proxy.h"

namespace {

constexpr uint32_t kSessions = 255;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One refresh; false when the stand-in did not answer as expected.
bool refresh(HvStationClient& station) {
    ByteBuffer list;
    uint32_t count = 0;
    if (station.GetSessionList(&list, &count) != 0) return false;
    const std::vector<StationSessionRecord> sessions = read_station_session_list(list.Units(), count);
    // A short list would mean fewer calls and too good a ratio, so it fails the run.
    if (sessions.size() != kSessions) return false;
    for (const StationSessionRecord& session : sessions) {
        uint32_t id = session.station_id;
        TerminalInformationRecord terminal{};
        if (station.GetTerminalInformation(&id, &terminal) != 0) return false;
    }
    return true;
}

// Runs in the child that RunBesideStandin forks, so the Qt application and the bus connection are
// made there, on the sandbox's bus. Each round times one refresh and then the empty calls, adding
// to two totals; the first failure ends the run with 1.
int measure(int rounds) {
    // QCoreApplication refers to argc and argv for as long as it lives, so both are declared
    // before it.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HvStationClient station;
    ComHalvermootSystemServerInterface system("com.Halvermoot.SystemServer", "/com/Halvermoot/SystemServer",
                                              QDBusConnection::systemBus());
    double refresh_ms = 0, empty_ms = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!refresh(station)) {
            std::fprintf(stderr, "the stand-in's session list did not come back whole\n");
            return 1;
        }
        refresh_ms += milliseconds_since(start);
        start = Clock::now();
        // As many calls as one refresh makes: one for the list and 255 for the terminals, 256 in
        // all.
        for (uint32_t call = 0; call < kSessions + 1; ++call) {
            QDBusPendingReply<int> reply = system.DisableHostAutoLogin();
            reply.waitForFinished();
            if (reply.isError()) return 1;
        }
        empty_ms += milliseconds_since(start);
    }
    // The ratio is taken from the totals, as the number of rounds cancels out: 400 and 200 ms over
    // 20 rounds print 20.00, 10.00 and 2.00.
    std::printf("refresh of %u sessions: %.2f ms; %u empty calls: %.2f ms; ratio %.2f\n", kSessions,
                refresh_ms / rounds, kSessions + 1, empty_ms / rounds, refresh_ms / empty_ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number; at least one round keeps the averages from dividing
    // by zero.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    return RunBesideStandin(kSessions, [rounds] { return measure(rounds); });
}
