/*
 * Pins the byte layout of packed palette indices and the lookups behind it: the index width for a
 * colour count, the code that stands for that width, and the bytes a number of pixels fills. One
 * test checks that a code gives back the width its colour count had, with and without 3-bit
 * packing; the other compares the exact bytes that come out of pack().
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/index_packing.h"

namespace {

std::vector<uint8_t> pack(const std::vector<uint8_t>& indices, unsigned bits) {
    std::array<uint8_t, 64> buffer{};
    CellByteWriter out(buffer);
    pack_indices(indices, bits, out);
    return {out.Written().begin(), out.Written().end()};
}

TEST(IndexPackingTest, WidthsAndBitsCodesByColourCount) {
    struct Case {
        unsigned colours;
        // The two widths differ just for 5 and 8 colours: both have code 3, which means 3 bits
        // with 3-bit packing and 4 bits without it, so both ends must agree on that switch.
        unsigned bits_without_3bit, bits_with_3bit;
        uint8_t code;
        size_t bytes_of_8x8;
    } cases[] = {
        {1, 0, 0, 0, 0},  {2, 1, 1, 1, 8},  {3, 2, 2, 2, 16}, {4, 2, 2, 2, 16},
        {5, 4, 3, 3, 32}, {8, 4, 3, 3, 32}, {9, 4, 4, 4, 32}, {16, 4, 4, 4, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index_bits_for_colours(c.colours, false), c.bits_without_3bit) << c.colours;
        EXPECT_EQ(index_bits_for_colours(c.colours, true), c.bits_with_3bit) << c.colours;
        EXPECT_EQ(bits_code_for_colours(c.colours), c.code) << c.colours;
        EXPECT_EQ(index_bits_for_code(c.code, false), c.bits_without_3bit) << c.colours;
        EXPECT_EQ(index_bits_for_code(c.code, true), c.bits_with_3bit) << c.colours;
        EXPECT_EQ(packed_index_bytes(64, c.bits_without_3bit), c.bytes_of_8x8) << c.colours;
    }
    EXPECT_EQ(packed_index_bytes(64, 3), 24u);
    EXPECT_EQ(packed_index_bytes(11, 3), 3u + 2u);  // a partial group of 3 pixels takes (9 + 7) / 8 bytes
    EXPECT_EQ(packed_index_bytes(9, 3), 3u + 1u);
    EXPECT_THROW(index_bits_for_code(5, true), CellStreamError);
}

TEST(IndexPackingTest, LeastSignificantBitFirst) {
    // Pixel 0 lands in bit 0 and pixel 7 in bit 7, which gives 0x81; pixel 8 starts the next byte
    // at bit 0.
    EXPECT_EQ(pack({1, 0, 0, 0, 0, 0, 0, 1, 1}, 1), (std::vector<uint8_t>{0x81, 0x01}));
    EXPECT_EQ(pack({1, 2, 3, 0, 2}, 2), (std::vector<uint8_t>{0x39, 0x02}));
    EXPECT_EQ(pack({0xA, 0x5, 0xF}, 4), (std::vector<uint8_t>{0x5A, 0x0F}));
    // 3 bits: pixel m of a group at bits 3m to 3m + 2 of a 24-bit little-endian number.
    EXPECT_EQ(pack({1, 2, 3, 4, 5, 6, 7, 0}, 3), (std::vector<uint8_t>{0xD1, 0x58, 0x1F}));
    // Eight sevens fill one 24-bit group; the last three pixels give 7 + (1 << 3) + (6 << 6) =
    // 0x18F, stored low byte first.
    EXPECT_EQ(pack({7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 6}, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x8F, 0x01}));
    EXPECT_TRUE(pack({3, 0, 0}, 0).empty());
}

}  // namespace
