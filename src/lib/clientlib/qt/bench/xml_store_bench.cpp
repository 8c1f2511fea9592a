// The XML store against plain QDomDocument on the same bytes: loading and
// reading a device list by index, and saving it. Prints times and ratios,
// and how loading grows with the number of records (linear expected).
//
//   hvclientlib_xml_store_bench [--records N] [--reps R] [--smoke]
#include "bench_run.h"
#include "clientlib/qt/xml_store.h"
#include "sample_record.h"

#include <QDomDocument>
#include <QFile>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each time is the best of its runs, in milliseconds, so a run slowed by other work does not
// count.
struct Result {
    double store_load_ms;
    double dom_parse_ms;
    double store_save_ms;
    double dom_save_ms;
};

// The order matters: the save creates the file that the loads read, and the last parsed document
// is what the DOM save serialises.
Result measure(const std::string& folder, int records, int reps) {
    const QString path = QString::fromStdString(folder + "/Devices.xml");
    const SampleList devices = sample_device_list(records);
    Result result{};
    result.store_save_ms = best_ms(reps, [&] {
        CXmlStore store;
        store.WriteChild("DeviceList", devices);
        if (!store.Save(path)) std::abort();
    });
    // Read once, outside the timing: the DOM parse works on bytes in memory, while the store's
    // load also includes opening and reading the file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    const QByteArray bytes = file.readAll();

    result.store_load_ms = best_ms(reps, [&] {
        CXmlStore store;
        if (!store.Load(path)) std::abort();
        SampleList read;
        store.ReadChild("DeviceList", read);
        // A load that lost records would look fast, so a wrong count ends the program instead of
        // giving a time.
        if (int(read.items.size()) != records) std::abort();
    });
    QDomDocument parsed;
    result.dom_parse_ms = best_ms(reps, [&] {
        QDomDocument document;
        if (!document.setContent(bytes, false)) std::abort();
        // The assignment shares the tree rather than copying it, so it adds little to the time and
        // keeps the document for the save below.
        parsed = document;
    });
    result.dom_save_ms = best_ms(reps, [&] {
        const QByteArray out = parsed.toByteArray(1);
        // Equal sizes show that both sides write the same amount of text; the indent of 1 has to
        // agree with the store's for this to hold.
        if (out.size() != bytes.size()) std::abort();
    });
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const auto run = parse_bench_run(argc, argv, "--records", {2000, 5}, 100);
    if (!run) return 2;
    const int records = run->count;
    const int reps = run->reps;
    // A writable array, because mkdtemp puts the real name over the X's.
    char pattern[] = "/tmp/hvxmlbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;

    const Result base = measure(folder, records, reps);
    std::printf("records %d, best of %d\n", records, reps);
    std::printf("load+indexed read  %9.2f ms   QDomDocument parse      %9.2f ms   ratio %.2f\n", base.store_load_ms,
                base.dom_parse_ms, base.store_load_ms / base.dom_parse_ms);
    std::printf("build+save         %9.2f ms   QDomDocument serialise  %9.2f ms   ratio %.2f\n", base.store_save_ms,
                base.dom_save_ms, base.store_save_ms / base.dom_save_ms);

    // Four times the records should take about four times as long.
    const Result large = measure(folder, records * 4, reps);
    // With 10 ms for the base, linear loading gives about 40 ms and a growth of 4; quadratic
    // loading would give about 16.
    const double growth = large.store_load_ms / base.store_load_ms;
    std::printf(
        "load+indexed read of %d records: %.2f ms, %.1f times the time of %d (linear: about 4; "
        "QDomDocument parse alone: %.1f times)\n",
        records * 4, large.store_load_ms, growth, records, large.dom_parse_ms / base.dom_parse_ms);

    std::filesystem::remove_all(folder);
    return 0;
}
