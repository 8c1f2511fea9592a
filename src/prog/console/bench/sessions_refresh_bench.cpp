// The sessions page's RefreshSessions with 255 sessions of the bus stand-in,
// as a ratio to the bare station calls it makes (the session list, and per
// session its terminal and station information), in one run.
//
//   hvconsole_sessions_bench [--smoke]
#include <QApplication>
#include <QTreeWidget>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/result_view.h"
#include "console/sessions/sessions_mgr.h"
#include "records/record_list_reader.h"
#include "standin_bench_run.h"
#include "station_client.h"

namespace {

constexpr std::uint32_t kSessions = 255;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calls one refresh makes, without the page; false when an answer is missing.
bool BareCalls(HvStationClient& station) {
    ByteBuffer list;
    std::uint32_t count = 0;
    if (station.GetSessionList(&list, &count) != 0) return false;
    const std::vector<StationSessionRecord> sessions = read_station_session_list(list.Units(), count);
    if (sessions.size() != kSessions) return false;
    for (const StationSessionRecord& session : sessions) {
        std::uint32_t id = session.station_id;
        TerminalInformationRecord terminal{};
        if (station.GetTerminalInformation(&id, &terminal) != 0) return false;
        std::array<std::uint8_t, kStationInformationSize> info{};
        station.GetStationInformation(&id, info.data());
    }
    return true;
}

int Measure(int rounds) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    HvStationClient station;
    const ApiResult status = kApiOk;
    QTreeWidget nav;
    auto* sessions_node = new QTreeWidgetItem(&nav, 4);
    ResultView pane;
    auto* page = new SessionsMgr;
    page->setParent(&pane);
    page->Setup(nullptr, &pane, sessions_node);
    page->SetStationClient(&station, &status);
    page->RefreshSessions();  // makes the rows; the rounds refresh them
    if (page->Tree()->topLevelItemCount() != static_cast<int>(kSessions)) {
        std::fprintf(stderr, "the page shows %d sessions\n", page->Tree()->topLevelItemCount());
        return 1;
    }
    double page_ms = 0, bare_ms = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        page->RefreshSessions();
        page_ms += MillisecondsSince(start);
        start = Clock::now();
        if (!BareCalls(station)) return 1;
        bare_ms += MillisecondsSince(start);
    }
    std::printf("RefreshSessions of %u sessions: %.2f ms; bare calls: %.2f ms; ratio %.2f\n", kSessions,
                page_ms / rounds, bare_ms / rounds, page_ms / bare_ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int rounds = smoke ? 1 : 20;
    return RunBesideStandin(kSessions, [rounds] { return Measure(rounds); });
}
