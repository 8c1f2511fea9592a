// Transforms of an 8 x 8 cell of 24-bit pixels (bytes p0, p1, p2 in frame-buffer
// order, rows top to bottom) into the RGB565, hue and YUV forms of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cellstream/cell_stream_format.h"

inline constexpr size_t kCell24Bytes = kFixedCellSize * kFixedCellSize * 3;
inline constexpr size_t kCell565Bytes = kFixedCellSize * kFixedCellSize * 2;

// 16-bit value (p2 >> 3) << 11 | (p1 >> 2) << 5 | (p0 >> 3), little-endian.
void cell_to_rgb565(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kCell565Bytes> rgb565);
// The low bits RGB565 drops, averaged over each 2 x 2 block.
void cell_hue(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kHueBytes> hue);
// 64 luma values in 2 x 2 block groups, 16 first-chroma, 16 second-chroma.
void cell_to_yuv(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kYuvCellBytes> yuv);
