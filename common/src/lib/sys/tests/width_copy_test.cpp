/*
 * Checks the width-changing copies byte for byte. A table of cases drives copy_units through one
 * parameterized test, and separate tests cover the three functions beside it. Destinations are
 * prefilled with a marker value, so a byte that should have been left alone is as visible as a
 * wrong one.
 */
#include "sys/width_copy.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Differs from zero and from the expected output bytes in these tests, so an unwritten byte is not
// mistaken for a zero-filled one.
constexpr uint8_t kUntouched = 0xEE;

struct CopyCase {
    const char* what;
    Bytes source;
    long count;
    int destination_width;
    int source_width;
    Bytes expected;  // the whole destination, kUntouched where nothing may be written
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.what; }

// The length of `expected` also sets the destination's size, so trailing marker bytes extend it
// past the area the copy may write. In the first row, 4 characters of width 2 fill 8 bytes, and
// the 'x' after the terminator must not appear.
const CopyCase kCopyCases[] = {
    {"widen \"ab\" into four 16-bit units", {'a', 'b', 0, 'x'}, 4, 2, 1, {0x61, 0, 0x62, 0, 0, 0, 0, 0}},
    {"narrowing keeps the low byte of 0x0141", {0x41, 0x01}, 1, 1, 2, {0x41}},
    {"narrow zero-fills after the terminator", {0x41, 0x01, 'b', 0, 0, 0, 'z', 0}, 4, 1, 2, {0x41, 'b', 0, 0}},
    {"0x0100 is not a terminator though its low byte is", {0x00, 0x01, 'b', 0}, 2, 1, 2, {0, 'b'}},
    {"32 to 16 bits keeps the low two bytes", {0x41, 0, 1, 0, 0, 0, 0, 0}, 2, 2, 4, {0x41, 0, 0, 0}},
    {"16 to 32 bits adds zero bytes", {0x41, 0x01}, 1, 4, 2, {0x41, 0x01, 0, 0}},
    {"same width copies as is", {1, 2, 3, 4}, 2, 2, 2, {1, 2, 3, 4}},
    {"count 0 writes nothing", {'a'}, 0, 1, 1, {kUntouched, kUntouched}},
    {"negative count writes nothing", {'a'}, -3, 1, 1, {kUntouched, kUntouched}},
    {"source width 0 zero-fills the destination", {'a', 'b'}, 2, 2, 0, {0, 0, 0, 0, kUntouched}},
    {"destination width 0 writes nothing", {'a'}, 1, 0, 1, {kUntouched}},
};

class CopyUnitsTable : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyUnitsTable, MatchesExpectedBytes) {
    const CopyCase& c = GetParam();
    Bytes destination(c.expected.size(), kUntouched);
    copy_units(destination.data(), c.source.data(), c.count, c.destination_width, c.source_width);
    EXPECT_EQ(destination, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyUnitsTable, ::testing::ValuesIn(kCopyCases));

TEST(CopyCharUnits, CopiesUpToButNotIncludingTheTerminator) {
    const char source[] = "abc";
    // Three characters of width 2 take 6 bytes; the other four keep the marker, which proves that
    // no terminator was written.
    Bytes destination(10, kUntouched);
    copy_char_units(destination.data(), source, 2, 1);
    EXPECT_EQ(destination, (Bytes{0x61, 0, 0x62, 0, 0x63, 0, kUntouched, kUntouched, kUntouched, kUntouched}));

    const uint16_t wide[] = {0x0141, 'b', 0};
    Bytes narrow(3, kUntouched);
    copy_char_units(narrow.data(), wide, 1, 2);
    EXPECT_EQ(narrow, (Bytes{0x41, 'b', kUntouched}));
}

TEST(NarrowToBytes, TerminatesInsideTheCount) {
    // Count 3 puts the forced zero at index 2, over the 'c'; 'd' lies outside the count.
    const uint16_t source[] = {'a', 'b', 'c', 'd'};
    Bytes destination(4, kUntouched);
    narrow_to_bytes(destination.data(), source, 3);
    EXPECT_EQ(destination, (Bytes{'a', 'b', 0, kUntouched}));
}

TEST(NarrowToBytes, CountZeroWritesNothingBeforeTheBuffer) {
    const uint16_t source[] = {'a'};
    // The pointer passed is one byte into the array, so a terminator written at index count - 1
    // for count 0 would land in guarded[0] and show.
    Bytes guarded(3, kUntouched);
    narrow_to_bytes(guarded.data() + 1, source, 0);
    narrow_to_bytes(guarded.data() + 1, source, -1);
    EXPECT_EQ(guarded, (Bytes{kUntouched, kUntouched, kUntouched}));
}

TEST(CopyElements, CopiesCountTimesSize) {
    const uint32_t source[] = {1, 2, 3};
    uint32_t destination[3] = {9, 9, 9};
    copy_elements(destination, source, 2, sizeof(uint32_t));
    EXPECT_EQ(destination[0], 1u);
    EXPECT_EQ(destination[1], 2u);
    EXPECT_EQ(destination[2], 9u);
}

}  // namespace
