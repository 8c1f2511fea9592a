/*
 * Converts between Unix seconds with a fraction and 100 ns units counted from 1601. Both
 * directions go through a count relative to 1970, with the epoch offset added or subtracted in
 * unsigned arithmetic. The "now" functions and the local-time conversion are built on these.
 */
#include "sys/filetime.h"

#include <sys/time.h>

namespace {

// Unsigned arithmetic wraps instead of overflowing; the result read back as
// two's complement is the signed sum for every time after 1601.
uint64_t units_since_epoch(int64_t seconds, int64_t sub_second_units) {
    return static_cast<uint64_t>(seconds) * static_cast<uint64_t>(kFileTimeUnitsPerSecond) +
           static_cast<uint64_t>(sub_second_units);
}

}  // namespace

FileTime filetime_from_time(int64_t seconds, int64_t nanoseconds) {
    // The division drops what is below one unit: 199 ns counts as 1.
    return filetime_from_value(units_since_epoch(seconds, nanoseconds / 100) + kFileTimeEpochOffset);
}

FileTime filetime_from_timeval(int64_t seconds, int64_t microseconds) {
    return filetime_from_value(units_since_epoch(seconds, microseconds * 10) + kFileTimeEpochOffset);
}

int64_t filetime_to_time(FileTime time, int* nanoseconds) {
    // Signed difference: a value before 1970 gives negative seconds.
    const int64_t units = static_cast<int64_t>(filetime_value(time) - kFileTimeEpochOffset);
    // Division truncates toward zero, so one unit before 1970 gives 0 seconds and remainder -1.
    // The correction turns that into -1 second and 9,999,999 units, or 999,999,900 ns.
    int64_t seconds = units / kFileTimeUnitsPerSecond;
    int64_t remainder = units % kFileTimeUnitsPerSecond;
    if (remainder < 0) {
        seconds -= 1;
        remainder += kFileTimeUnitsPerSecond;
    }
    if (nanoseconds) *nanoseconds = static_cast<int>(remainder * 100);
    return seconds;
}

int filetime_now(FileTime* time) {
    const time_t seconds = ::time(nullptr);
    // Checked before the store, so a failed clock leaves the caller's value as it was.
    if (seconds == static_cast<time_t>(-1)) return -1;
    *time = filetime_from_time(seconds, 0);
    return 0;
}

FileTime* sys_filetime_now(FileTime* time) {
    timeval now{};
    gettimeofday(&now, nullptr);
    *time = filetime_from_timeval(now.tv_sec, now.tv_usec);
    return time;
}

int filetime_to_localtime(const FileTime* time, struct tm* local) {
    const int64_t seconds = filetime_to_time(*time, nullptr);
    if (seconds == -1) return -1;
    const time_t as_time = static_cast<time_t>(seconds);
    return localtime_r(&as_time, local) ? 0 : -1;
}
