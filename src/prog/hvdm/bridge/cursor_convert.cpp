/*
 * Reduces a colour cursor to two one-bit planes by testing the alpha and brightness of each pixel.
 * The mask starts as all ones and the image as all zeros, so pixels that are skipped or lie beyond
 * the picture stay transparent.
 */
#include "cursor_convert.h"

#include <algorithm>

namespace {
constexpr int kSide = 32;
constexpr int kRowBytes = kSide / 8;
}  // namespace

CursorPlanes ConvertCursor(const uint32_t* pixels, int width, int height, int hot_x, int hot_y) {
    CursorPlanes planes;
    planes.mask.fill(0xFF);
    if (!pixels || width <= 0 || height <= 0) return planes;
    hot_x = std::clamp(hot_x, 0, width - 1);
    hot_y = std::clamp(hot_y, 0, height - 1);
    // Keep the hot spot inside the square: move the square over the cursor.
    const int left = std::max(0, hot_x - (kSide - 1));
    const int top = std::max(0, hot_y - (kSide - 1));
    // A hot spot at column 40 of a 48-wide cursor gives left 9 and lands on column 31.
    planes.hot_x = hot_x - left;
    planes.hot_y = hot_y - top;
    for (int row = 0; row < kSide && top + row < height; ++row) {
        for (int column = 0; column < kSide && left + column < width; ++column) {
            const uint32_t argb = pixels[static_cast<size_t>(top + row) * width + left + column];
            if ((argb >> 24) < 0x80) continue;  // mostly transparent
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (column % 8));
            // Row 2, column 10 is byte 2 * 4 + 1 = 9, bit 0x20.
            const int index = row * kRowBytes + column / 8;
            planes.mask[index] &= static_cast<uint8_t>(~bit);
            const uint32_t luma =
                (((argb >> 16) & 0xFF) * 299 + ((argb >> 8) & 0xFF) * 587 + (argb & 0xFF) * 114) / 1000;
            if (luma >= 0x80) planes.image[index] |= bit;
            planes.visible = true;
        }
    }
    return planes;
}
