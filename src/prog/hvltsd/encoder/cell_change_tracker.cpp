/*
 * Decides which screen cells must be sent by combining a state map, which the frame buffer's
 * writer also marks, with a private shadow of the pixels last sent. Marks raise a cell's state; a
 * scan then finds pending cells with NextPending, drops runs equal to the shadow with
 * SkipUnchangedRun, and takes the rest one at a time with ReadCell. Those last two clear a state
 * before they read pixels, so a mark set during the read is still there for the next scan. Bind
 * and SetGeometry must come before marking or reading, since the map and shadow are indexed
 * through the stored geometry.
 */
#include "cell_change_tracker.h"

#include <algorithm>
#include <cstring>

namespace {

// Row compares and copies of a whole cell with the row size fixed at compile
// time, so they become a few word moves instead of library calls per row.
template <size_t kRowBytes>
bool same_cell(const uint8_t* frame, const uint8_t* shadow, size_t pitch, uint32_t rows) {
    // Differences are gathered with no early exit. The 8-byte steps need kRowBytes to be a
    // multiple of 8: 24 gives reads at 0, 8 and 16, while 20 would read 4 bytes past the row.
    uint64_t differ = 0;
    for (uint32_t r = 0; r < rows; ++r, frame += pitch, shadow += pitch)
        for (size_t k = 0; k < kRowBytes; k += 8) {
            uint64_t a, b;
            std::memcpy(&a, frame + k, 8);
            std::memcpy(&b, shadow + k, 8);
            differ |= a ^ b;
        }
    return differ == 0;
}

template <size_t kRowBytes>
void copy_cell(const uint8_t* frame, uint8_t* shadow, uint8_t* cell, size_t pitch, uint32_t rows) {
    for (uint32_t r = 0; r < rows; ++r, frame += pitch, shadow += pitch, cell += kRowBytes) {
        std::memcpy(cell, frame, kRowBytes);
        // Taken from the cell, not read again from the frame buffer: a write in between would
        // leave pixels in the shadow that were not sent, and a later compare would miss them.
        std::memcpy(shadow, cell, kRowBytes);
    }
}

}  // namespace

// Keeps the pointers without owning the memory, which must outlive their use here. A newly bound
// map keeps its contents until ResetStates or a mark changes them.
void CellChangeTracker::Bind(uint8_t* cell_map, size_t cell_map_bytes, const uint8_t* frame_buffer) {
    cell_map_ = cell_map;
    cell_map_bytes_ = cell_map_bytes;
    frame_buffer_ = frame_buffer;
}

void CellChangeTracker::SetGeometry(const ScreenGeometry& geometry) {
    geometry_ = geometry;
    shadow_.assign(geometry.ShadowBytes(), 0);
    ResetStates();
}

void CellChangeTracker::ResetStates() {
    // The fill alone cannot force a send, because a frame may hold these same bytes. The unsent_
    // flags do that, by making ReadCell skip the compare.
    std::fill_n(shadow_.begin(), std::min(shadow_.size(), geometry_.pitch * geometry_.height), uint8_t{0x01});
    unsent_.assign(size_t(geometry_.columns) * geometry_.rows, 1);
    if (cell_map_) std::memset(cell_map_, kCellSend, cell_map_bytes_);
}

bool CellChangeTracker::CellsOf(const EncoderRect& rect, CellSpan& cells) const {
    const int64_t x0 = std::max<int64_t>(rect.x0, 0), y0 = std::max<int64_t>(rect.y0, 0);
    const int64_t x1 = std::min<int64_t>(rect.x1, geometry_.width), y1 = std::min<int64_t>(rect.y1, geometry_.height);
    if (x1 <= x0 || y1 <= y0) return false;
    const uint32_t cell = geometry_.cell_size;
    // End edges are exclusive, hence the - 1: with 8-pixel cells, x0 = 5 and x1 = 17 touch columns
    // 0 to 2, while x1 = 16 stops at column 1.
    cells = {uint32_t(x0 / cell), uint32_t(y0 / cell), uint32_t((x1 - 1) / cell), uint32_t((y1 - 1) / cell)};
    return true;
}

void CellChangeTracker::MarkRect(const EncoderRect& rect) {
    CellSpan cells;
    if (!CellsOf(rect, cells)) return;
    for (uint32_t y = cells.y0; y <= cells.y1; ++y) {
        uint8_t* row = cell_map_ + size_t(y) * geometry_.columns;
        for (uint32_t x = cells.x0; x <= cells.x1; ++x)
            if (row[x] != kCellSend) row[x] = kCellMaybeChanged;
    }
}

// Counts cells still to be compared as well as those to be sent, so the result can exceed the
// number a scan really sends.
size_t CellChangeTracker::PendingCells(const EncoderRect& rect) const {
    CellSpan cells;
    if (!CellsOf(rect, cells)) return 0;
    size_t pending = 0;
    for (uint32_t y = cells.y0; y <= cells.y1; ++y) {
        const uint8_t* row = cell_map_ + size_t(y) * geometry_.columns;
        pending += size_t(std::count_if(row + cells.x0, row + cells.x1 + 1, [](uint8_t s) { return s != 0; }));
    }
    return pending;
}

uint32_t CellChangeTracker::NextPending(uint32_t y, uint32_t x, uint32_t end_x) const {
    const uint8_t* row = cell_map_ + size_t(y) * geometry_.columns;
    uint32_t at = x;
    // A non-zero word shows only that one of its eight cells is pending; the byte loop below finds
    // which. It also covers the tail: from 3 to 12, one word takes 3 to 10 and single bytes take
    // 11 and 12.
    for (; at + 8 <= end_x + 1; at += 8) {
        uint64_t word;
        std::memcpy(&word, row + at, sizeof word);
        if (word != 0) break;
    }
    while (at <= end_x && row[at] == kCellUnchanged) ++at;
    return at;
}

CellChangeTracker::UnchangedRun CellChangeTracker::SkipUnchangedRun(uint32_t x, uint32_t y, uint32_t end_x) {
    if ((size_t(y) + 1) * geometry_.cell_size > geometry_.height) return {};
    // Rounds down, so a column cut by the right edge stays out of the run: 60 visible bytes and
    // 24-byte cell rows give 2, leaving column 2 to ReadCell.
    const uint32_t last_inside = uint32_t(geometry_.VisibleRowBytes() / geometry_.cell_row_bytes);  // exclusive
    const uint32_t end = std::min({end_x + 1, last_inside, x + kUnchangedRunCells});
    uint8_t* row = cell_map_ + size_t(y) * geometry_.columns;
    const uint8_t* unsent = unsent_.data() + size_t(y) * geometry_.columns;
    uint32_t cells = 0;
    while (x + cells < end && row[x + cells] == kCellMaybeChanged && !unsent[x + cells]) ++cells;
    if (cells < 2) return {cells, false};
    // States first, pixels after: a change marked meanwhile stays marked.
    std::memset(row + x, kCellUnchanged, cells);
    const size_t offset = geometry_.CellOffset(x, y), bytes = size_t(cells) * geometry_.cell_row_bytes;
    for (uint32_t r = 0; r < geometry_.cell_size; ++r) {
        const size_t at = offset + r * geometry_.pitch;
        if (std::memcmp(frame_buffer_ + at, shadow_.data() + at, bytes) != 0) {
            // The row compare does not tell which cell differs, so the whole run becomes pending
            // again. The check keeps a "send" written in the meantime from being weakened.
            for (uint32_t k = 0; k < cells; ++k)
                if (row[x + k] == kCellUnchanged) row[x + k] = kCellMaybeChanged;
            return {cells, false};
        }
    }
    return {cells, true};
}

size_t CellChangeTracker::VisibleBytes(uint32_t x, uint32_t y, uint32_t row) const {
    if (size_t(y) * geometry_.cell_size + row >= geometry_.height) return 0;
    const size_t left = size_t(x) * geometry_.cell_row_bytes;
    // The subtraction is unsigned, so x must be a valid column. With 60 visible bytes and 24-byte
    // cell rows, column 2 starts at byte 48 and has 12 visible.
    return std::min<size_t>(geometry_.cell_row_bytes, geometry_.VisibleRowBytes() - left);
}

bool CellChangeTracker::ReadCell(uint32_t x, uint32_t y, std::span<uint8_t> cell) {
    if (x >= geometry_.columns || y >= geometry_.rows) return false;
    const size_t index = size_t(y) * geometry_.columns + x;
    uint8_t& state_byte = cell_map_[index];
    const uint8_t state = state_byte;
    state_byte = kCellUnchanged;
    if (state == kCellUnchanged) return false;
    // The unsent_ flag is dropped only once the pixels have been copied out; until then it
    // overrides a "compare" state.
    if (!ReadChangedCell(x, y, state != kCellSend && !unsent_[index], cell)) return false;
    unsent_[index] = 0;
    return true;
}

bool CellChangeTracker::ReadChangedCell(uint32_t x, uint32_t y, bool compare, std::span<uint8_t> cell) {
    const size_t offset = geometry_.CellOffset(x, y);
    const size_t row_bytes = geometry_.cell_row_bytes;
    // Cells wholly on the screen, the usual case, take the fixed-size path.
    const bool inside = (size_t(x) + 1) * row_bytes <= geometry_.VisibleRowBytes() &&
                        (size_t(y) + 1) * geometry_.cell_size <= geometry_.height;
    if (inside) {
        switch (row_bytes) {
        case 8: return ReadWholeCell<8>(offset, compare, cell);
        case 16: return ReadWholeCell<16>(offset, compare, cell);
        case 24: return ReadWholeCell<24>(offset, compare, cell);
        default: break;
        }
    }
    if (compare) {
        bool same = true;
        for (uint32_t r = 0; r < geometry_.cell_size && same; ++r) {
            const size_t at = offset + r * geometry_.pitch;
            same = std::memcmp(frame_buffer_ + at, shadow_.data() + at, VisibleBytes(x, y, r)) == 0;
        }
        if (same) return false;
    }
    // One read of the shared frame buffer per row: the shadow and the cell get the same bytes.
    for (uint32_t r = 0; r < geometry_.cell_size; ++r) {
        const size_t at = offset + r * geometry_.pitch;
        uint8_t* out = cell.data() + r * row_bytes;
        // Reads the full row even where the cell overhangs the screen, so the frame buffer must be
        // readable there.
        std::memcpy(out, frame_buffer_ + at, row_bytes);
        std::memcpy(shadow_.data() + at, out, VisibleBytes(x, y, r));
    }
    return true;
}

template <size_t kRowBytes>
bool CellChangeTracker::ReadWholeCell(size_t offset, bool compare, std::span<uint8_t> cell) {
    const uint8_t* frame = frame_buffer_ + offset;
    uint8_t* shadow = shadow_.data() + offset;
    if (compare && same_cell<kRowBytes>(frame, shadow, geometry_.pitch, geometry_.cell_size)) return false;
    copy_cell<kRowBytes>(frame, shadow, cell.data(), geometry_.pitch, geometry_.cell_size);
    return true;
}

// Moves pixels only: states and unsent_ flags stay as they are, and nothing is clipped. Moving 10
// rows down by 2 from the top row first would overwrite the third source row before it was read.
void CellChangeTracker::MoveShadow(const EncoderRect& destination, uint32_t source_x, uint32_t source_y) {
    const size_t bpp = geometry_.bytes_per_pixel, pitch = geometry_.pitch;
    const size_t bytes = size_t(destination.x1 - destination.x0) * bpp;
    const uint32_t h = uint32_t(destination.y1 - destination.y0);
    auto move_row = [&](uint32_t r) {
        uint8_t* to = shadow_.data() + (size_t(destination.y0) + r) * pitch + size_t(destination.x0) * bpp;
        const uint8_t* from = shadow_.data() + (size_t(source_y) + r) * pitch + size_t(source_x) * bpp;
        std::memmove(to, from, bytes);  // rows overlap when the copy is sideways
    };
    // Overlapping rows must be read before they are overwritten.
    if (uint32_t(destination.y0) > source_y)
        for (uint32_t r = h; r-- > 0;) move_row(r);
    else
        for (uint32_t r = 0; r < h; ++r) move_row(r);
}

void CellChangeTracker::MarkSend(uint32_t x, uint32_t y) {
    if (x < geometry_.columns && y < geometry_.rows) cell_map_[size_t(y) * geometry_.columns + x] = kCellSend;
}
