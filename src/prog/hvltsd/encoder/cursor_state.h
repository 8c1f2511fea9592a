// The cursor as the encoder last heard of it, and which of its records are
// still to be sent.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cellstream/cell_stream_format.h"

class CellByteWriter;
class CellStreamWriter;

class CursorState {
public:
    // Visible at (0, 0) with the stored shape, nothing sent yet.
    void Reset();
    // `masks`: mask A then mask B (256 bytes), or empty to keep the stored ones.
    void SetShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks);
    void Move(int32_t x, int32_t y, bool store);

    bool ShapeDirty() const { return shape_dirty_; }
    // Writes the CURSOR_SHAPE record and clears shape-dirty.
    void WriteShape(CellStreamWriter& writer, CellByteWriter& out);
    bool PositionChanged() const { return x_ != sent_x_ || y_ != sent_y_; }
    // Writes the CURSOR_POS record and remembers the position as sent.
    void WritePosition(CellStreamWriter& writer, CellByteWriter& out);

private:
    int32_t x_ = 0, y_ = 0;
    int32_t sent_x_ = 0, sent_y_ = 0;
    int32_t hot_x_ = 0, hot_y_ = 0;
    std::array<uint8_t, kCursorMaskBytes> mask_a_{};
    std::array<uint8_t, kCursorMaskBytes> mask_b_{};
    bool hidden_ = false;
    bool shape_dirty_ = false;
};
