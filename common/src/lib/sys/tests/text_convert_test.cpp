/*
 * Checks conversion between Latin-1 and little-endian UTF-16 in both directions. A table drives
 * the exact cases, comparing the result and, on success, every byte of the destination. A separate
 * test covers a character that Latin-1 lacks, where the output depends on the locale.
 */
#include "sys/text_convert.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes are in bytes, and a Latin-1 character takes two in UTF-16: "AB" needs 4, so a destination
// of 3 fails. Rows that fail leave expected empty, as it is not compared for them.
struct ConvertCase {
    const char* what;
    bool to_latin1;
    Bytes source;
    size_t destination_bytes;
    bool converted;
    Bytes expected;  // destination after the call (zeroed beforehand)
};

// GoogleTest finds this by argument type and prints the case's description instead of its raw
// bytes.
void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.what; }

const ConvertCase kConvertCases[] = {
    {"latin1 widens", false, {'A', 0xE9}, 4, true, {'A', 0, 0xE9, 0}},
    {"latin1 into room to spare", false, {'A'}, 4, true, {'A', 0, 0, 0}},
    {"latin1 without room fails", false, {'A', 'B'}, 3, false, {}},
    {"empty latin1 succeeds", false, {}, 2, true, {0, 0}},
    {"utf16 narrows", true, {'A', 0, 0xE9, 0}, 2, true, {'A', 0xE9}},
    {"utf16 is not terminated by the call", true, {'A', 0}, 3, true, {'A', 0, 0}},
    {"utf16 odd length fails", true, {'A', 0, 'B'}, 4, false, {}},
    {"utf16 without room fails", true, {'A', 0, 'B', 0}, 1, false, {}},
};

class ConvertTable : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTable, ReportsAndWrites) {
    const ConvertCase& c = GetParam();
    // Filled with zeros so that bytes the call leaves alone show up as 0 in expected.
    Bytes destination(c.destination_bytes, 0);
    const bool converted =
        c.to_latin1 ? utf16le_to_latin1(c.source.data(), c.source.size(), destination.data(), destination.size())
                    : latin1_to_utf16le(c.source.data(), c.source.size(), destination.data(), destination.size());
    EXPECT_EQ(converted, c.converted) << c.what;
    if (c.converted) {
        EXPECT_EQ(destination, c.expected) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertTable, ::testing::ValuesIn(kConvertCases));

TEST(Utf16ToLatin1, CharacterLatin1LacksIsTransliterated) {
    // 'Ł' (U+0141) between two plain letters. What stands in for it depends
    // on the locale, so only success and a non-zero stand-in are checked.
    const uint8_t source[] = {'a', 0, 0x41, 0x01, 'z', 0};
    char destination[16] = {};
    // The call adds no terminator. Holding back one byte keeps the last zero of the array in
    // place, so strlen below has an end to find.
    ASSERT_TRUE(utf16le_to_latin1(source, sizeof source, destination, sizeof destination - 1));
    const size_t length = strlen(destination);
    ASSERT_GE(length, 3u);
    EXPECT_EQ(destination[0], 'a');
    EXPECT_EQ(destination[length - 1], 'z');
}

}  // namespace
