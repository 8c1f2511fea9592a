// What the scaler's benchmarks share: the median of timed runs after one
// warm-up, and the options "--smoke" (a few rounds) and "--repeat N".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

inline double median_ms(unsigned repeat, const std::function<void()>& run) {
    run();  // warm the caches and the page tables
    std::vector<double> times;
    for (unsigned i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The number of timed rounds (200, 5 with --smoke); 0 after printing the
// usage when an option is unknown.
inline unsigned bench_repeat_option(int argc, char** argv) {
    bool smoke = false;
    unsigned repeat = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = unsigned(std::max(1, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: %s [--smoke] [--repeat N]\n", argv[0]);
            return 0;
        }
    }
    return smoke ? 5 : repeat;
}
