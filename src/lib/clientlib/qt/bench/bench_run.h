// What the client library's benchmark programs share: the best time of a
// few runs, and the command line "[--<count> N] [--reps R] [--smoke]".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

template <class Body>
double best_ms(int reps, Body body) {
    double best = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct BenchRun {
    int count;
    int reps;
};

// `defaults`, changed by the command line; --smoke is a count of
// `smoke_count` and one run. None (usage printed) on a wrong argument.
inline std::optional<BenchRun> parse_bench_run(int argc, char** argv, const char* count_flag, BenchRun defaults,
                                               int smoke_count) {
    BenchRun run = defaults;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            run = {smoke_count, 1};
        } else if (std::strcmp(argv[i], count_flag) == 0 && i + 1 < argc) {
            run.count = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            run.reps = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [%s N] [--reps R] [--smoke]\n", argv[0], count_flag);
            return std::nullopt;
        }
    }
    return run;
}
