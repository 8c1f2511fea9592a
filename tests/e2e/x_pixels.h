// Colours of a session's X screen both ways: the pixel value that draws an
// RGB colour on a TrueColor visual, and the RGB the device's frame shows
// for a pixel (RGB565 channels widened by a shift, as the decoder's image does).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace x_pixels {

inline int MaskShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask >> shift & 1)) ++shift;
    return shift;
}

inline int MaskBits(unsigned long mask) {
    int bits = 0;
    for (unsigned long rest = mask >> MaskShift(mask); rest & 1; rest >>= 1) ++bits;
    return bits;
}

// The top bits of an 8-bit channel placed under `mask`.
inline unsigned long ToChannel(uint8_t value, unsigned long mask) {
    const int bits = MaskBits(mask);
    if (bits == 0) return 0;
    const unsigned long top =
        bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : static_cast<unsigned long>(value) >> (8 - bits);
    return top << MaskShift(mask) & mask;
}

// A channel under `mask` widened to 8 bits.
inline uint8_t FromChannel(unsigned long pixel, unsigned long mask) {
    const int bits = MaskBits(mask);
    if (bits == 0) return 0;
    const unsigned value = unsigned((pixel & mask) >> MaskShift(mask));
    return bits >= 8 ? uint8_t(value >> (bits - 8)) : uint8_t(value << (8 - bits));
}

inline unsigned long PixelOf(const Visual* visual, uint32_t rgb) {
    return ToChannel(uint8_t(rgb >> 16), visual->red_mask) | ToChannel(uint8_t(rgb >> 8), visual->green_mask) |
           ToChannel(uint8_t(rgb), visual->blue_mask);
}

// 0xRRGGBB as the device's frame holds the pixel.
inline uint32_t FrameRgbOf(const Visual* visual, unsigned long pixel) {
    return uint32_t(FromChannel(pixel, visual->red_mask)) << 16 |
           uint32_t(FromChannel(pixel, visual->green_mask)) << 8 | FromChannel(pixel, visual->blue_mask);
}

}  // namespace x_pixels
