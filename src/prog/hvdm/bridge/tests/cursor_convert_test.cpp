/*
 * Checks how ConvertCursor turns 32-bit pixels into a one-bit mask and image plane, together with
 * the hot spot and a visible flag. The tests build small pixel arrays, convert them and read
 * single pixels back through Bit. A clear mask bit means the cursor covers the screen there, and
 * the image bit then tells white from black.
 */
#include "cursor_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The top byte is the opacity; kFaint, at 0x40 of 0xFF, is expected to count as transparent.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kClear = 0x00000000, kFaint = 0x40404040;

// Rows are 4 bytes, leftmost pixel in the highest bit: x 10, y 1 is byte 5, bit 0x20.
bool Bit(const std::array<uint8_t, VDEV_CURSOR_PLANE_BYTES>& plane, int x, int y) {
    return plane[y * 4 + x / 8] & (0x80 >> (x % 8));
}

TEST(CursorConvert, OpaquePixelsClearTheMaskAndLightOnesSetTheImage) {
    const std::vector<uint32_t> pixels = {kWhite, kBlack, kClear, kFaint,  //
                                          kBlack, kWhite, kBlack, kClear};
    const CursorPlanes planes = ConvertCursor(pixels.data(), 4, 2, 1, 1);
    EXPECT_TRUE(planes.visible);
    EXPECT_EQ(planes.hot_x, 1);
    EXPECT_EQ(planes.hot_y, 1);
    const bool shown[2][4] = {{true, true, false, false}, {true, true, true, false}};
    const bool white[2][4] = {{true, false, false, false}, {false, true, false, false}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(!Bit(planes.mask, x, y), shown[y][x]) << x << "," << y;
            EXPECT_EQ(Bit(planes.image, x, y), white[y][x]) << x << "," << y;
        }
    // Outside the cursor the screen shows through.
    EXPECT_TRUE(Bit(planes.mask, 4, 0));
    EXPECT_TRUE(Bit(planes.mask, 31, 31));
    EXPECT_FALSE(Bit(planes.image, 31, 31));
}

TEST(CursorConvert, TransparentOrMissingCursorIsHidden) {
    const std::vector<uint32_t> clear(16 * 16, kClear);
    for (const CursorPlanes& planes : {ConvertCursor(clear.data(), 16, 16, 0, 0), ConvertCursor(nullptr, 0, 0, 0, 0)}) {
        EXPECT_FALSE(planes.visible);
        for (uint8_t byte : planes.mask) EXPECT_EQ(byte, 0xFF);
    }
}

// A cursor larger than 32 x 32 keeps the square that holds its hot spot, and
// a hot spot outside the image is pulled onto it.
TEST(CursorConvert, LargeCursorsKeepTheirHotSpotInside) {
    // For 64 x 48 with hot spot 50,40 the square starts at 19,9, which puts the hot spot at 31,31.
    struct Case {
        int width, height, hot_x, hot_y;
        int want_hot_x, want_hot_y, marked_x, marked_y;
    } cases[] = {
        {64, 64, 10, 5, 10, 5, 10, 5},
        {64, 48, 50, 40, 31, 31, 31, 31},
        {8, 8, 20, -3, 7, 0, 7, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height, kClear);
        const int hx = std::clamp(c.hot_x, 0, c.width - 1), hy = std::clamp(c.hot_y, 0, c.height - 1);
        // The only opaque pixel, so finding it in the mask proves which part was kept.
        pixels[static_cast<size_t>(hy) * c.width + hx] = kWhite;
        const CursorPlanes planes = ConvertCursor(pixels.data(), c.width, c.height, c.hot_x, c.hot_y);
        EXPECT_EQ(planes.hot_x, c.want_hot_x) << c.width << "x" << c.height;
        EXPECT_EQ(planes.hot_y, c.want_hot_y) << c.width << "x" << c.height;
        EXPECT_FALSE(Bit(planes.mask, c.marked_x, c.marked_y)) << "the hot spot pixel is in the square";
    }
}

}  // namespace
