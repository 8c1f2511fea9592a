// The scaler's paths behind hvscale_scale, which has already checked the
// pair, the bits per pixel, the factors and the sizes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScaleJob {
    uint8_t* destination;
    ptrdiff_t destination_row_length;  // packed rows already resolved
    const uint8_t* source;
    ptrdiff_t source_row_length;
    ptrdiff_t width, height;
    int sx, sy;
};

// Three- or four-byte pixels to three-byte pixels; `exchange` swaps the
// first and third byte.
void scale_rgb_copy(const ScaleJob& job);
void scale_rgb_decim(const ScaleJob& job, int bytes_per_pixel, bool exchange);
void scale_rgb_smooth(const ScaleJob& job, int bytes_per_pixel, bool exchange);

// 16-bit words to three-byte pixels; `low_field_first` writes the field of
// bits 0 to 4 first (RGB16), else the field of bits 11 to 15 (BGR16).
void scale_rgb16_expand(const ScaleJob& job, bool smooth, bool low_field_first);
void scale_rgb16_copy(const ScaleJob& job);

// Planar 4:2:0.
void scale_planar_decimate(const ScaleJob& job);
