/*
 * Hands the cell's pixels to the writer unchanged, without keeping state.
 */
#include "raw_cell_coder.h"

#include "cellstream/cell_stream_writer.h"

void RawCellCoder::Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    writer.WriteRect(out, cell.x, cell.y, cell.pixels);
}
