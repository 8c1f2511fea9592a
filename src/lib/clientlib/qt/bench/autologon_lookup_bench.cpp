// One automatic log-on lookup, as the device link makes it at each
// connection, in an "AutoLogons.xml" of many devices, against QDomDocument
// parsing the same file alone. Prints both times and their ratio.
//
//   hvclientlib_autologon_bench [--devices N] [--reps R] [--smoke]
#include "autologon_records.h"
#include "clientlib/qt/autologon_lookup.h"

#include <QDomDocument>
#include <QFile>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

template <class Body>
double best_ms(int reps, Body body) {
    double best = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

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
    int devices = 500;
    int reps = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            devices = 20;
            reps = 1;
        } else if (std::strcmp(argv[i], "--devices") == 0 && i + 1 < argc) {
            devices = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--devices N] [--reps R] [--smoke]\n", argv[0]);
            return 2;
        }
    }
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
