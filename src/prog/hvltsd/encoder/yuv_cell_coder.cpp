/*
 * Converts the first kCell24Bytes of a cell's pixels to YUV and passes them with its position to
 * the writer.
 */
#include "yuv_cell_coder.h"

#include <array>

#include "cell_conversions.h"
#include "cellstream/cell_stream_writer.h"

void YuvCellCoder::Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    std::array<uint8_t, kYuvCellBytes> yuv;
    cell_to_yuv(cell.pixels.first<kCell24Bytes>(), yuv);
    writer.WriteYuvCell(out, cell.x, cell.y, yuv, pack_bits_);
}
