// 200 lookups (what the console does while it loads a tree of 200 nodes)
// against a 64-line usb.conf, timed as a ratio to reading that file once
// into memory. Usage: hvclientlib_usb_conf_bench [rounds]  (default 50; the
// smoke run in CTest uses 2). Prints the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clientlib/usb_conf.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 64;
constexpr int kLookups = 200;

std::string port(int i) { return "/sys/bus/usb/devices/usb" + std::to_string(1 + i % 4) + "/1-" + std::to_string(i); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    TempDir dir;
    const UsbConfFiles files{dir.File("usb.conf"), dir.Path()};
    UsbConfWriter save(files);
    for (int i = 0; i < kLines; ++i) save.Add(port(i), 1 + i % 300);
    if (!save.Commit()) {
        fprintf(stderr, "cannot write %s\n", files.conf.c_str());
        return 1;
    }

    std::vector<double> read_us, lookup_us;
    long checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        std::ifstream in(files.conf, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        checksum += static_cast<long>(text.size());

        start = Clock::now();
        // Half of the paths have a line, spread over the file; the rest none.
        for (int i = 0; i < kLookups; ++i) checksum += usb_conf_lookup(port(i % (2 * kLines)), files);
        lookup_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double read = median(read_us);
    const double lookups = median(lookup_us);
    printf("read once: %.1f us, %d lookups: %.1f us, ratio %.1f (checksum %ld)\n", read, kLookups, lookups,
           lookups / std::max(read, 0.001), checksum);
    return 0;
}
