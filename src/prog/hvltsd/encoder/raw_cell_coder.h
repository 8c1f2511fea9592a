// The many-colour cell: a long RECT record with the cell's pixels as they are.
#pragma once

#include "cell_coder.h"

class RawCellCoder : public ICellCoder {
public:
    void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) override;
};
