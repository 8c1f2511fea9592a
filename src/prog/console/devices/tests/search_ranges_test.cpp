// The range scan's arithmetic: row ends, overlaps, delay, maximum and
// countdown.
#include "console/devices/search_ranges.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Gives the address in host byte order. value() throws on text that does not parse, so a mistyped
// address in a table fails its test at once.
std::uint32_t Address(const char* text) { return ParseSearchAddress(text).value(); }

// Builds a row the way the dialog does, from a first address and a prefix; the last address is
// computed.
SearchRangeRow Row(const char* first, int prefix) { return {Address(first), SearchRangeEnd(Address(first), prefix)}; }

// The last octet "010" has to give 0x0A, that is 10; read as octal it would be 8. Short forms such
// as "10.1", which inet_addr would take, give no address.
TEST(SearchRanges, AddressesAreReadAsDecimalDottedQuads) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> address;
    };
    const std::vector<Case> cases = {
        {"10.0.0.010", 0x0A00000Au},  // leading zero is not octal
        {"192.168.001.010", 0xC0A8010Au}, {"10.1", std::nullopt}, {"256.1.1.1", std::nullopt},
        {"10.0.0", std::nullopt},         {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSearchAddress(c.text), c.address) << c.text;
    EXPECT_EQ(FormatSearchAddress(0xC0A8014Fu), "192.168.1.79");
}

// The host bits are set in the first address as it was typed, which need not be the start of its
// network. With /30 the two low bits are set, so 77 becomes 77 | 3 = 79. With /4 the first octet
// becomes 10 | 15 = 15.
TEST(SearchRanges, RangeEndSetsTheHostBits) {
    struct Case {
        const char* first;
        int prefix;
        const char* last;
    };
    const std::vector<Case> cases = {
        {"192.168.1.77", 24, "192.168.1.255"}, {"192.168.1.77", 30, "192.168.1.79"}, {"10.0.0.0", 25, "10.0.0.127"},
        {"10.1.2.3", 4, "15.255.255.255"},     {"10.0.0.0", 16, "10.0.255.255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSearchAddress(SearchRangeEnd(Address(c.first), c.prefix)), c.last)
            << c.first << "/" << c.prefix;
}

// The result names two rows by 0-based index, the earlier row first; empty rows take no part. Row
// 0 is compared with all later rows before row 1 is, so where 0 and 3 overlap as well as 1 and 2,
// the answer is {0, 3}.
TEST(SearchRanges, OverlapIsTestedPairByPairWithAnUnevenBorder) {
    using Rows = std::array<SearchRangeRow, kSearchRangeRows>;
    struct Case {
        const char* name;
        Rows rows;
        std::optional<std::pair<int, int>> overlap;
    };
    const std::vector<Case> cases = {
        {"nested", Rows{{Row("10.0.0.0", 24), Row("10.0.0.128", 25)}}, std::pair{0, 1}},
        {"nested, later row first", Rows{{Row("10.0.0.128", 25), Row("10.0.0.0", 24)}}, std::pair{0, 1}},
        {"neighbours", Rows{{Row("10.0.0.0", 25), Row("10.0.1.0", 25)}}, std::nullopt},
        // Row 2 begins at row 1's last address: passes.
        {"border, later row begins at the end", Rows{{Row("10.0.0.0", 30), {Address("10.0.0.3"), Address("10.0.0.3")}}},
         std::nullopt},
        // Row 2 ends at row 1's first address: refused.
        {"border, later row ends at the start", Rows{{{Address("10.0.0.3"), Address("10.0.0.3")}, Row("10.0.0.0", 30)}},
         std::pair{0, 1}},
        {"empty rows between", Rows{{Row("10.0.0.0", 24), {}, {}, {}, Row("10.0.0.64", 26)}}, std::pair{0, 4}},
        {"first pair in order",
         Rows{{Row("10.0.0.0", 24), Row("10.1.0.0", 24), Row("10.1.0.0", 24), Row("10.0.0.1", 30)}}, std::pair{0, 3}},
        {"all empty", Rows{{}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstOverlappingRows(c.rows), c.overlap) << c.name;
}

TEST(SearchRanges, ScanEstimateFollowsTheSizeOfTheRanges) {
    struct Case {
        std::uint64_t spans;
        int threads;
        int maximum;
        double delay_ms;
        double remaining_s;
    };
    const std::vector<Case> cases = {
        {1050, 1, 1050, 20, 21.0}, {1051, 1, 1051, 200, 210.2}, {255, 1, 255, 20, 5.1}, {255, 2, 510, 20, 10.2},
        {0, 1, 0, 20, 0},
    };
    for (const Case& c : cases) {
        const ScanEstimate estimate = EstimateScan(c.spans, c.threads);
        EXPECT_EQ(estimate.maximum, c.maximum) << c.spans;
        EXPECT_DOUBLE_EQ(estimate.delay_ms, c.delay_ms) << c.spans;
        EXPECT_NEAR(estimate.remaining_s, c.remaining_s, 1e-9) << c.spans;
    }
    const std::array<SearchRangeRow, kSearchRangeRows> one_24 = {Row("10.0.0.0", 24)};
    // A span is last minus first, so a /24 counts 255 and not 256.
    EXPECT_EQ(SumOfSpans(one_24), 255u);
}

// Fractions of a second are cut off, not rounded: 3599.99 stays at 59:59. Negative times show as
// zero, and hours run on past 99 without turning into days.
TEST(SearchRanges, CountdownReadsHoursMinutesSeconds) {
    struct Case {
        double remaining;
        const char* text;
    };
    const std::vector<Case> cases = {
        {5.1 - 0.02, "[00:00:05]"},  // a /24 after its first address
        {3725, "[01:02:05]"},       {3599.99, "[00:59:59]"},
        {0, "[00:00:00]"},          {-0.02, "[00:00:00]"},  // more addresses probed than estimated
        {-4000, "[00:00:00]"},      {360000, "[100:00:00]"},
    };
    for (const Case& c : cases) EXPECT_EQ(CountdownText(c.remaining), c.text) << c.remaining;
}

}  // namespace
