// Helpers for tests that send 8 x 8 cells of 24-bit screens: reading a cell
// back out of a decoded frame, and the JPEG cells picture as the encoder's
// JPEG cell buffer builds it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cellstream/cell_decoder.h"

using CellPixels = std::array<uint8_t, 8 * 8 * 3>;

CellPixels cell_pixels(const DecodedFrame& frame, unsigned x, unsigned y);

// The cell planes: per pair of cells A and B, plane 0 rows r hold A's first and
// second bytes, rows 8 + r A's third and B's first; planes 1 and 2 hold B's
// second and third bytes. A missing B stays zero.
struct CellPlanes {
    unsigned rows = 0;
    std::vector<uint8_t> plane0, plane1, plane2;

    explicit CellPlanes(const std::vector<CellPixels>& cells);
    // Raw YCbCr input with 2 x 2, 1 x 1, 1 x 1 sampling, as the encoder compresses them.
    std::vector<uint8_t> Compress(int quality);
};
