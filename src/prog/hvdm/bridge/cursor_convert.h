// An X cursor (ARGB, any size) as the segment's 32 x 32 one-bit planes: the
// AND mask (1 = screen shows through) and the image (1 = white, 0 = black
// where the mask is 0). Bit 7 of a row's first byte is column 0.
#pragma once

#include <array>
#include <cstdint>

#include "kdrv/vdev_layout.h"

struct CursorPlanes {
    std::array<uint8_t, VDEV_CURSOR_PLANE_BYTES> image{};
    std::array<uint8_t, VDEV_CURSOR_PLANE_BYTES> mask{};
    int hot_x = 0;
    int hot_y = 0;
    bool visible = false;  // some pixel is opaque
};

// pixels: width x height values of 0xAARRGGBB, premultiplied as XFixes gives
// them. A larger cursor is cut to the 32 x 32 square around its hot spot.
CursorPlanes ConvertCursor(const uint32_t* pixels, int width, int height, int hot_x, int hot_y);
