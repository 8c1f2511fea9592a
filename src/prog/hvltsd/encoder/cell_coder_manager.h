// Chooses how each cell of the scan goes on the wire: as a repeat of the cell
// to its left, or through the cell coder that fits the screen. Palette, YUV
// and JPEG coders join here beside the raw one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cell_coder.h"
#include "raw_cell_coder.h"

class CellByteWriter;
class CellStreamWriter;

class CellCoderManager {
public:
    // short_forms: bit 30 of the extension word, for the repeat record.
    void Configure(size_t cell_bytes, bool short_forms);
    // Forgets the previous cell and any pending repeat (a desktop mode unsets the position).
    void ResetState();

    // Counts `cell` as a repeat, or writes any pending repeat and then the
    // cell's record.
    void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out);
    // Writes a pending repeat record; the end of every scan calls it.
    void FlushRepeat(CellStreamWriter& writer, CellByteWriter& out);

private:
    bool IsRepeat(const CellToCode& cell, const CellStreamWriter& writer) const;
    ICellCoder& Choose(const CellToCode& cell);

    bool short_forms_ = false;
    std::vector<uint8_t> previous_;  // the last cell coded
    bool previous_valid_ = false;
    uint8_t repeat_count_ = 0;
    RawCellCoder raw_;
};
