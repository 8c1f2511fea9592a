// One way of coding a cell into the cell stream. CellCoderManager chooses the
// coder for each cell; each coder writes exactly one cell record.
#pragma once

#include <cstdint>
#include <span>

class CellByteWriter;
class CellStreamWriter;
struct CellPalette;

// A cell in its coding depth: cell size rows of cell size pixels, top to
// bottom (for a RECT in RGB565 mode, the RGB565 pixels padded to the 24-bit size).
struct CellToCode {
    uint8_t x = 0;
    uint8_t y = 0;
    std::span<const uint8_t> pixels;
    const CellPalette* palette = nullptr;  // the palette the scan built, when it has 16 colours or fewer
};

class ICellCoder {
public:
    virtual ~ICellCoder() = default;
    // Appends one cell record for `cell` through `writer`, which keeps the
    // last cell position. The caller has made room for a raw cell record;
    // a coder never writes more than that.
    virtual void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) = 0;
};
