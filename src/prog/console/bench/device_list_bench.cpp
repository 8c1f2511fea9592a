// The P-series device list: ReloadDevices of N records held by the Locator
// against adding N plain tree rows of the same texts, and the longest stall
// of the GUI loop while 500 posted "device found" events are handled.
#include "bench_run.h"

#include "clientlib/qt/device_record.h"
#include "clientlib/qt/locator.h"
#include "console/core/hv_custom_event.h"
#include "console/devices/p_series_device_list_view.h"
#include "sim_records.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>

#include <cstdio>

namespace {

constexpr int kColumns = 19;
// An upper bound: main posts fewer when the run has fewer records.
constexpr int kPostedEvents = 500;

// The number goes into both the address, in network byte order, and the device itself, so
// different numbers give different devices.
devsim::SimDevice Device(int number) { return devsim::sim_p610(htonl(0x0A000000u + number), number); }

// The longest gap between ticks of a 1 ms timer while `events` posted
// device events reach `page`.
double LongestStallMs(PSeriesDeviceListView& page, int events) {
    // The records are made before the clock starts, so their cost does not count as a stall.
    QList<KeldDev*> records;
    for (int number = 1; number <= events; ++number) records << SimRecord(Device(number), 0);
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QTimer ticks;
    ticks.setInterval(1);
    // The timer can tick only when the loop is free, so a long gap is time spent in handlers:
    // ticks at 3 ms and 15 ms give 12. The 1 ms interval means that even an idle loop reports
    // about 1.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
        last = now;
    });
    clock.start();
    ticks.start();
    // Everything is queued before the loop runs, so the page meets the whole burst at once.
    for (KeldDev* record : records) PostDeviceEvent(&page, ConsoleCommand::kDeviceFound, record);
    while (page.Tree()->topLevelItemCount() < events) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticks.stop();
    // Gives up this function's references only once the page shows all the rows.
    for (KeldDev* record : records) record->Release();
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    const auto run = parse_bench_run(argc, argv, "--records", {1000, 3}, 50);
    if (!run) return 2;
    // QApplication picks its platform plugin when constructed, so this must come first; the bench
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto* locator = new Locator;
    for (int number = 1; number <= run->count; ++number)
        locator->OnDeviceReply(InfoOf(devsim::sim_info_reply(Device(number), 0, 1, std::nullopt)), KeldDevOrigin{});

    bool ok = true;
    // Building and destroying the page is part of the time, as it is for the plain tree below.
    const double reload_ms = best_ms(run->reps, [&] {
        PSeriesDeviceListView page(locator);
        page.ReloadDevices();
        // A reload that loses rows would look fast, so the count is checked in every round and
        // decides the exit code.
        ok &= page.Tree()->topLevelItemCount() == run->count;
    });
    // The same texts as plain rows.
    QList<QStringList> texts;
    {
        // An untimed page supplies the texts; the scope ends it before the plain rows are timed.
        PSeriesDeviceListView page(locator);
        page.ReloadDevices();
        for (int row = 0; row < page.Tree()->topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < kColumns; ++column) cells << page.Tree()->topLevelItem(row)->text(column);
            texts << cells;
        }
    }
    const double plain_ms = best_ms(run->reps, [&] {
        QTreeWidget tree;
        tree.setColumnCount(kColumns);
        // The tree takes ownership of each item and deletes it at the end of the round.
        for (const QStringList& cells : texts) tree.addTopLevelItem(new QTreeWidgetItem(cells));
    });

    const int events = std::min(kPostedEvents, run->count);
    // This page has no Locator, so its rows come from the posted events alone and the Locator can
    // be released while it exists.
    PSeriesDeviceListView page(nullptr);
    const double stall_ms = LongestStallMs(page, events);
    locator->Release();

    std::printf("records %d\n", run->count);
    // The floor of 0.001 ms keeps a tiny run from dividing by zero.
    std::printf("ReloadDevices %8.2f ms  plain rows %8.2f ms  ratio %.1f\n", reload_ms, plain_ms,
                reload_ms / std::max(plain_ms, 1e-3));
    std::printf("%d posted 1121 events: longest GUI stall %.2f ms\n", events, stall_ms);
    if (!ok) std::fprintf(stderr, "a reload missed rows\n");
    return ok ? 0 : 1;
}
