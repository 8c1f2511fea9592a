// Palettes of up to 16 colours over a cell's pixels, the input of every
// palette cell record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cellstream/cell_stream_format.h"
#include "cellstream/cell_stream_writer.h"
#include "cellstream/encoder_caps.h"

enum class PaletteOrder {
    kFirstSeen,  // colours in the order the pixels first show them
    kSorted,     // colours by ascending unsigned value (pixel bytes read little-endian)
};

struct CellPalette {
    unsigned count = 0;  // n, 0 after a failed build
    unsigned depth = 0;  // bytes per colour
    size_t pixels = 0;
    std::array<uint8_t, kMaxPaletteColours * 3> colours{};
    std::array<uint8_t, kMaxCellBytes> indices{};

    std::span<const uint8_t> Colours() const { return std::span(colours).first(size_t(count) * depth); }
    PaletteCell AsCell() const { return {count, Colours(), std::span(indices).first(pixels)}; }
};

// Builds the palette of `pixels` (depth bytes each, 1 to 3). False, with
// count 0, when the cell has more than 16 colours.
bool build_cell_palette(std::span<const uint8_t> pixels, unsigned depth, PaletteOrder order, CellPalette& palette);
