/*
 * Checks TargetBitsPerPixel, which names the frame buffer depth for a source format or 0 to refuse
 * it, and ConvertRows, which moves rows from a source stride to a target pitch. Each target is
 * filled with 0xAA beforehand, so a stray write past a row's pixels shows up as a changed byte.
 */
#include "pixel_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Storage bits come first, then the depth. With red in the high mask and little-endian order, the
// bytes in memory run blue, green, red, unused.
constexpr SourceFormat kTrue24 = {32, 24, false, 0xFF0000, 0xFF00, 0xFF};
constexpr SourceFormat kRgb565 = {16, 16, false, 0xF800, 0x7E0, 0x1F};
// The pixels are palette indexes, so no channel has a mask.
constexpr SourceFormat kIndexed = {8, 8, false, 0, 0, 0};

TEST(PixelConvert, OnlyFormatsTheFrameBufferCanHoldAreTaken) {
    struct Case {
        SourceFormat format;
        uint32_t bits;
    } cases[] = {
        {kTrue24, 24},
        {kRgb565, 16},
        {kIndexed, 8},
        {{32, 24, true, 0xFF0000, 0xFF00, 0xFF}, 0},   // big-endian pixels
        {{32, 24, false, 0xFF, 0xFF00, 0xFF0000}, 0},  // red and blue swapped
        {{24, 24, false, 0xFF0000, 0xFF00, 0xFF}, 0},  // packed 24-bit pixels
        {{16, 15, false, 0x7C00, 0x3E0, 0x1F}, 0},
        {{32, 30, false, 0x3FF00000, 0xFFC00, 0x3FF}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetBitsPerPixel(c.format), c.bits) << c.format.depth << "/" << c.format.bits_per_pixel;
}

// Rows land at the target's pitch and nothing past a row's pixels is written.
TEST(PixelConvert, RowsLandAtTheTargetPitchInFrameBufferOrder) {
    struct Case {
        SourceFormat format;
        std::vector<uint8_t> source;  // two rows of two pixels, 12 bytes per source row
        std::vector<uint8_t> first_row;
    } cases[] = {
        {kTrue24,
         {0x10, 0x20, 0x30, 0xEE, 0x11, 0x21, 0x31, 0xEE, 9, 9, 9, 9,
          0x40, 0x50, 0x60, 0xEE, 0x41, 0x51, 0x61, 0xEE, 9, 9, 9, 9},
         {0x10, 0x20, 0x30, 0x11, 0x21, 0x31}},
        {kRgb565,
         {0x1F, 0xF8, 0xE0, 0x07, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9},
         {0x1F, 0xF8, 0xE0, 0x07}},
        {kIndexed, {7, 200, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {7, 200}},
    };
    for (const Case& c : cases) {
        // Wider than the longest row here: true colour fills 6 of the 8 bytes, 565 fills 4 and
        // indexed 2, so each case leaves padding to check.
        const size_t pitch = 8;
        std::vector<uint8_t> target(2 * pitch, 0xAA);
        ConvertRows(c.format, c.source.data(), 12, 2, 2, target.data(), pitch);
        const size_t row_bytes = c.first_row.size();
        EXPECT_EQ(std::vector<uint8_t>(target.begin(), target.begin() + row_bytes), c.first_row)
            << c.format.bits_per_pixel;
        for (size_t i = row_bytes; i < pitch; ++i) EXPECT_EQ(target[i], 0xAA) << "padding byte " << i;
        EXPECT_EQ(target[pitch], c.source[12]) << "second row starts at the pitch";
    }
}

// Rows of any width pack every pixel, whether it falls in a group of four
// or in the rest of the row.
TEST(PixelConvert, TrueColourRowsOfAnyWidthKeepBlueGreenRed) {
    // Widths 1 and 3 never fill a group of four, 4 and 8 fill groups exactly, 5 and 13 leave one
    // pixel over.
    for (uint32_t width : {1u, 3u, 4u, 5u, 8u, 13u}) {
        std::vector<uint8_t> source(width * 4);
        // The step of 7 gives every byte of the longest source row, 52 bytes, a different value,
        // so a shifted or swapped byte cannot match by chance.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> target(width * 3 + 4, 0xAA);
        ConvertRows(kTrue24, source.data(), source.size(), width, 1, target.data(), target.size());
        for (uint32_t x = 0; x < width; ++x)
            for (int b = 0; b < 3; ++b) ASSERT_EQ(target[x * 3 + b], source[x * 4 + b]) << width << ": pixel " << x;
        for (size_t i = width * 3; i < target.size(); ++i) EXPECT_EQ(target[i], 0xAA) << width << ": past the row";
    }
}

}  // namespace
