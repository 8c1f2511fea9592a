// Time values in the form the daemon reports to its clients: 100 ns units
// since 1601-01-01 00:00 UTC, kept as two 32-bit words (low word first) so
// that they can sit unaligned inside wire records.
#pragma once

#include <cstdint>
#include <ctime>

struct FileTime {
    uint32_t low;
    uint32_t high;
};
static_assert(sizeof(FileTime) == 8);

// Units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ULL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

constexpr uint64_t filetime_value(FileTime time) { return (static_cast<uint64_t>(time.high) << 32) | time.low; }
constexpr FileTime filetime_from_value(uint64_t value) {
    return FileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

// seconds * 10^7 + nanoseconds / 100 (truncated) + the epoch offset.
FileTime filetime_from_time(int64_t seconds, int64_t nanoseconds);
// Signed seconds since 1970 (negative before it). The quotient is floored, so
// `nanoseconds`, when given, is always 0 .. 999 999 900.
int64_t filetime_to_time(FileTime time, int* nanoseconds);
// seconds * 10^7 + microseconds * 10 + the epoch offset.
FileTime filetime_from_timeval(int64_t seconds, int64_t microseconds);

// The current time in whole seconds; -1 (value untouched) when the clock fails.
int filetime_now(FileTime* time);
// The current time with microsecond resolution; returns `time`.
FileTime* sys_filetime_now(FileTime* time);

// Local broken-down time; -1 when the seconds come out as -1 or the
// conversion fails, else 0.
int filetime_to_localtime(const FileTime* time, struct tm* local);
