// One automatic log-on lookup, as the device link makes it at each
// connection, in an "AutoLogons.xml" of many devices, against QDomDocument
// parsing the same file alone. Prints both times and their ratio.
//
//   hvclientlib_autologon_bench [--devices N] [--reps R] [--smoke]
#include "autologon_records.h"
#include "bench_run.h"
#include "clientlib/qt/autologon_lookup.h"

#include <QDomDocument>
#include <QFile>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Older models, each with three profiles; the device looked up is the last.
bool write_file(const std::string& path, int devices) {
    std::vector<device_info::DevPtr> records;
    std::vector<KeldDev*> plain;
    for (int i = 0; i < devices; ++i) {
        records.push_back(autologon_records::device(autologon_records::kOlderModel, std::to_string(1000 + i) + " X",
                                                    "device" + std::to_string(i),
                                                    {{"ann", "pw-a"}, {"bob", "pw-b"}, {"alice", "pw-alice"}}));
        plain.push_back(records.back().get());
    }
    return autologon_records::save(plain, path);
}

}  // namespace

int main(int argc, char** argv) {
    const auto run = parse_bench_run(argc, argv, "--devices", {500, 20}, 20);
    if (!run) return 2;
    const int devices = run->count;
    const int reps = run->reps;
    char pattern[] = "/tmp/hvautologonbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string path = folder + "/AutoLogons.xml";
    if (!write_file(path, devices)) return 1;

    const std::uint32_t last = static_cast<std::uint32_t>(1000 + devices - 1);
    const double lookup_ms = best_ms(reps, [&] {
        std::array<char, 30> password{};
        if (!get_autologon_password_from(QString::fromStdString(path), last, "alice", password.size(), password.data(),
                                         -1))
            std::abort();
    });
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = file.readAll();
    const double parse_ms = best_ms(reps, [&] {
        QDomDocument document;
        if (!document.setContent(bytes, false)) std::abort();
    });
    std::printf("devices %d (%lld bytes), best of %d\n", devices, static_cast<long long>(bytes.size()), reps);
    std::printf("lookup %9.2f ms   QDomDocument parse %9.2f ms   ratio %.2f\n", lookup_ms, parse_ms,
                lookup_ms / parse_ms);
    std::filesystem::remove_all(folder);
    return 0;
}
