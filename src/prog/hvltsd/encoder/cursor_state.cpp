/*
 * Keeps the pointer's position, hotspot and masks next to what was last sent, and turns them into
 * stream records on request. SetShape and Move change state without writing; ShapeDirty and
 * PositionChanged then tell the caller which record is due, and the matching Write method sends it
 * and settles that condition. Hiding is carried by the shape record, with substitute masks and a
 * zero hotspot.
 */
#include "cursor_state.h"

#include <algorithm>

#include "cellstream/byte_cursor.h"
#include "cellstream/cell_stream_writer.h"

// Current and sent positions become equal, so no position record is due until a move away from (0,
// 0).
void CursorState::Reset() {
    x_ = y_ = sent_x_ = sent_y_ = 0;
    hidden_ = false;
}

void CursorState::SetShape(int32_t hot_x, int32_t hot_y, std::span<const uint8_t> masks) {
    hot_x_ = hot_x;
    hot_y_ = hot_y;
    if (masks.size() >= 2 * kCursorMaskBytes) {
        std::copy_n(masks.begin(), kCursorMaskBytes, mask_a_.begin());
        std::copy_n(masks.begin() + kCursorMaskBytes, kCursorMaskBytes, mask_b_.begin());
    }
    shape_dirty_ = true;
}

void CursorState::Move(int32_t x, int32_t y, bool store) {
    // A negative x hides the cursor and leaves the last position in place.
    if (x < 0) {
        // Just a change of visibility needs a new shape record; hiding twice adds none.
        if (!hidden_) shape_dirty_ = true;
        hidden_ = true;
        return;
    }
    if (hidden_) shape_dirty_ = true;
    hidden_ = false;
    if (store) {
        x_ = x;
        y_ = y;
    }
}

void CursorState::WriteShape(CellStreamWriter& writer, CellByteWriter& out) {
    static constexpr std::array<uint8_t, kCursorMaskBytes> kAllSet = [] {
        std::array<uint8_t, kCursorMaskBytes> a{};
        a.fill(0xFF);
        return a;
    }();
    static constexpr std::array<uint8_t, kCursorMaskBytes> kAllClear{};
    CursorShapeRecord record{.cursor_x = uint16_t(x_),
                             .cursor_y = uint16_t(y_),
                             .hotspot_x = hidden_ ? uint16_t(0) : uint16_t(hot_x_),
                             .hotspot_y = hidden_ ? uint16_t(0) : uint16_t(hot_y_),
                             .mask_a = hidden_ ? kAllSet : mask_a_,
                             .mask_b = hidden_ ? kAllClear : mask_b_};
    writer.WriteCursorShape(out, record);
    shape_dirty_ = false;
}

void CursorState::WritePosition(CellStreamWriter& writer, CellByteWriter& out) {
    writer.WriteCursorPos(out, uint16_t(x_), uint16_t(y_));
    sent_x_ = x_;
    sent_y_ = y_;
}
