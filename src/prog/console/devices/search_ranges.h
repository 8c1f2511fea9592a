// The arithmetic of a range scan: last addresses of the settings rows, the
// overlap check between rows, the per-address delay, the progress maximum
// and the countdown text. Addresses here are host-order numbers.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

inline constexpr int kSearchRangeRows = 5;
inline constexpr int kSmallestSearchPrefix = 4;
inline constexpr int kLargestSearchPrefix = 30;

struct SearchRangeRow {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// A typed dotted address read with decimal octets only.
std::optional<std::uint32_t> ParseSearchAddress(const QString& text);
QString FormatSearchAddress(std::uint32_t address);
// The last address of the range that starts at `first` with `prefix` bits.
std::uint32_t SearchRangeEnd(std::uint32_t first, int prefix);

// The first pair (i, j), 0-based, i < j, of non-empty rows that overlap,
// tested in the order (0,1), (0,2) ... (3,4). A later row starting exactly at
// an earlier row's last address passes; one ending exactly at an earlier
// row's first address does not.
std::optional<std::pair<int, int>> FirstOverlappingRows(const std::array<SearchRangeRow, kSearchRangeRows>& rows);

// What a range scan shows while it runs.
struct ScanEstimate {
    int maximum = 0;         // progress bar maximum
    double delay_ms = 0;     // per probed address
    double remaining_s = 0;  // at the start
};
// `spans` is the sum of (last - first) over the ranges.
ScanEstimate EstimateScan(std::uint64_t spans, int sender_threads);
std::uint64_t SumOfSpans(std::span<const SearchRangeRow> rows);

// "[hh:mm:ss]" of `remaining` seconds; a time below zero reads [00:00:00].
QString CountdownText(double remaining);
