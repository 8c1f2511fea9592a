#include "cell_coder_manager.h"

#include <algorithm>
#include <limits>

#include "cellstream/cell_stream_writer.h"

void CellCoderManager::Configure(size_t cell_bytes, bool short_forms) {
    short_forms_ = short_forms;
    previous_.assign(cell_bytes, 0);
    ResetState();
}

void CellCoderManager::ResetState() {
    previous_valid_ = false;
    repeat_count_ = 0;
}

bool CellCoderManager::IsRepeat(const CellToCode& cell, const CellStreamWriter& writer) const {
    const LastCellPosition& last = writer.Position();
    // The repeat count is one byte on the wire.
    if (!previous_valid_ || !last.set || repeat_count_ == std::numeric_limits<uint8_t>::max()) return false;
    return cell.y == last.y && cell.x == last.x + repeat_count_ + 1 &&
           std::equal(cell.pixels.begin(), cell.pixels.end(), previous_.begin(), previous_.end());
}

ICellCoder& CellCoderManager::Choose(const CellToCode&) { return raw_; }

void CellCoderManager::Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    if (IsRepeat(cell, writer)) {
        ++repeat_count_;
        return;
    }
    FlushRepeat(writer, out);
    Choose(cell).Code(cell, writer, out);
    std::copy(cell.pixels.begin(), cell.pixels.end(), previous_.begin());
    previous_valid_ = true;
}

void CellCoderManager::FlushRepeat(CellStreamWriter& writer, CellByteWriter& out) {
    if (repeat_count_ == 0) return;
    writer.WriteRepeat(out, repeat_count_, short_forms_);
    repeat_count_ = 0;
}
