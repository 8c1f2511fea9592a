// Many-colour cells of 24-bit screens with 8-pixel cells as YUV cells (feature
// bit 7), PackBits-compressed when feature bit 10 allows and it pays.
#pragma once

#include "cell_coder.h"

class YuvCellCoder : public ICellCoder {
public:
    void Configure(bool pack_bits) { pack_bits_ = pack_bits; }
    // `cell.pixels`: 8 x 8 pixels of 3 bytes.
    void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) override;

private:
    bool pack_bits_ = false;
};
