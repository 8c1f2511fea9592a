// X image rows to the frame buffer's pixel layout: 24-bit pixels as blue,
// green, red bytes; 16-bit pixels as RGB565, low byte first; 8-bit pixels
// as palette indexes.
#pragma once

#include <cstddef>
#include <cstdint>

// How an X server hands out the pixels of a screen (a ZPixmap image).
struct SourceFormat {
    uint32_t bits_per_pixel = 0;  // 8, 16 or 32
    uint32_t depth = 0;           // 8, 16 or 24
    bool msb_first = false;       // the image's byte order
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
};

// The frame buffer's bits per pixel for a source, 0 when it cannot be
// converted (other depths, masks or byte orders).
uint32_t TargetBitsPerPixel(const SourceFormat& format);

// Converts height rows of width pixels; the caller keeps both areas in range.
void ConvertRows(const SourceFormat& format, const uint8_t* source, size_t source_stride, uint32_t width,
                 uint32_t height, uint8_t* target, size_t target_stride);
