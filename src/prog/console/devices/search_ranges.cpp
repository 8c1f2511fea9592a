/*
 * Converts typed addresses to host-order numbers, so that ranges can be computed and compared with
 * plain arithmetic, and converts them back for display. For a scan, SumOfSpans supplies the input
 * of EstimateScan, whose remaining time CountdownText can format. No function here keeps state.
 */
#include "console/devices/search_ranges.h"

#include "clientlib/qt/profile_text.h"

#include <arpa/inet.h>

#include <cmath>

namespace {

constexpr std::uint64_t kSlowScanAbove = 1050;
constexpr double kFastDelayMs = 20;
constexpr double kSlowDelayMs = 200;

}  // namespace

std::optional<std::uint32_t> ParseSearchAddress(const QString& text) {
    const std::optional<std::uint32_t> word = parse_ipv4(text);
    if (!word) return std::nullopt;
    return ntohl(*word);
}

QString FormatSearchAddress(std::uint32_t address) { return format_ipv4(htonl(address)); }

std::uint32_t SearchRangeEnd(std::uint32_t first, int prefix) {
    if (prefix <= 0) return 0xFFFFFFFFu;
    if (prefix >= 32) return first;
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix);
    return first | ~mask;
}

std::optional<std::pair<int, int>> FirstOverlappingRows(const std::array<SearchRangeRow, kSearchRangeRows>& rows) {
    for (int i = 0; i < kSearchRangeRows; ++i) {
        for (int j = i + 1; j < kSearchRangeRows; ++j) {
            const SearchRangeRow& a = rows[i];
            const SearchRangeRow& b = rows[j];
            // A first address of zero marks an empty row.
            if (a.first == 0 || b.first == 0) continue;
            const bool overlap = b.first >= a.first ? b.first < a.last : b.last >= a.first;
            if (overlap) return std::pair{i, j};
        }
    }
    return std::nullopt;
}

std::uint64_t SumOfSpans(std::span<const SearchRangeRow> rows) {
    std::uint64_t sum = 0;
    // A row whose end is not above its start adds nothing, which keeps the unsigned subtraction
    // from wrapping.
    for (const SearchRangeRow& row : rows)
        if (row.last > row.first) sum += row.last - row.first;
    return sum;
}

ScanEstimate EstimateScan(std::uint64_t spans, int sender_threads) {
    ScanEstimate estimate;
    const std::uint64_t probes = spans * std::uint64_t(sender_threads > 0 ? sender_threads : 1);
    estimate.maximum = probes > std::uint64_t(INT32_MAX) ? INT32_MAX : int(probes);
    // The delay depends on the spans, not on the probes. With 500 spans and 2 threads, 1000 probes
    // at 20 ms give 20 s; 1050 spans are still fast, 1051 are slow.
    estimate.delay_ms = spans > kSlowScanAbove ? kSlowDelayMs : kFastDelayMs;
    estimate.remaining_s = estimate.delay_ms * double(probes) / 1000.0;
    return estimate;
}

QString CountdownText(double remaining) {
    // Fractions are dropped: 3725.9 gives [01:02:05]. From 100 hours on, the first field grows to
    // three digits.
    const auto total = remaining > 0 ? static_cast<std::uint64_t>(std::trunc(remaining)) : std::uint64_t{0};
    const std::uint64_t hours = total / 3600;
    const std::uint64_t minutes = (total - 3600 * hours) / 60;
    const std::uint64_t seconds = total - 3600 * hours - 60 * minutes;
    return QStringLiteral("[%1:%2:%3]")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
