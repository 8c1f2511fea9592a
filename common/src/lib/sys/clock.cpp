/*
 * Reduces one gettimeofday reading per call to the unit asked for, and keeps a small number
 * generator whose whole state is one file-level seed.
 */
#include "sys/clock.h"

#include <sys/time.h>

namespace {

timeval time_of_day() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

uint32_t lcg_seed = 0x2F6B1D3Bu;

}  // namespace

uint32_t clock_ms(uint32_t* microseconds) {
    const timeval now = time_of_day();
    if (microseconds) *microseconds = static_cast<uint32_t>(now.tv_usec);
    // The product is formed in 64 bits and then cut: 4,294,968 s gives 4,294,968,000, returned as
    // 704.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u);
}

uint64_t clock_usec() { return static_cast<uint64_t>(time_of_day().tv_usec); }

int clock_ticks_10ms() { return static_cast<int>(time_of_day().tv_usec / 10000); }

int clock_usec32() { return static_cast<int>(time_of_day().tv_usec); }

uint32_t clock_ftime_ms() {
    const timeval now = time_of_day();
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec / 1000));
}

int lcg_rand() {
    lcg_seed = lcg_seed * 22695477u + 1u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    return static_cast<int>((lcg_seed >> 16) & 0x7FFFu);
}
