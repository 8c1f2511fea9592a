/*
 * Checks the exact output of the PackBits encoder. A control byte n from 0 to 127 announces n + 1
 * literal bytes, and one from 0x81 to 0xFF repeats the next byte 257 - n times, so 0xFE means
 * three and 0x81 means 128, the longest run.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/packbits.h"

namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& in) {
    std::array<uint8_t, 512> buffer{};
    CellByteWriter out(buffer);
    packbits_encode(in, out);
    return {out.Written().begin(), out.Written().end()};
}

std::vector<uint8_t> run(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

TEST(PackBitsTest, RunsOfThreeOrMoreRepeatAllElseIsLiteral) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {"pairs stay literal", {1, 1, 2, 2, 3}, {4, 1, 1, 2, 2, 3}},
        {"a run of three repeats", {5, 5, 5}, {0xFE, 5}},
        {"literal, run, literal", {1, 2, 7, 7, 7, 7, 3}, {1, 1, 2, 0xFD, 7, 0, 3}},
        {"a run of 130 is cut at 128, the two left are literal", run(130, 9), {0x81, 9, 1, 9, 9}},
        {"a run of 131 is cut at 128 and 3", run(131, 9), {0x81, 9, 0xFE, 9}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.name;

    // All 130 values differ, so no run can form. The output is 1 + 128 literal bytes, then 1 + 2,
    // which makes 132 and puts the second control byte at index 129.
    std::vector<uint8_t> literal(130);
    for (size_t i = 0; i < literal.size(); ++i) literal[i] = uint8_t(i);
    const auto packed = encode(literal);
    ASSERT_EQ(packed.size(), 132u);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 1);
    EXPECT_EQ(packed[130], 128);
}

}  // namespace
