#include "segproducer/segment_producer.h"

#include <algorithm>
#include <cstring>

#include "kdrv/vdev_ring.h"

namespace {

// Cell-map value of a cell the encoder must compare and send.
constexpr uint8_t kCellChanged = 1;

uint32_t PackPair(int low, int high) {
    return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
}

void AtomicOr(uint32_t& word, uint32_t bits) { __atomic_fetch_or(&word, bits, __ATOMIC_SEQ_CST); }

}  // namespace

SegmentProducer::~SegmentProducer() { vdev_free(dev_); }

bool SegmentProducer::Fail(const std::string& text) {
    error_ = text;
    return false;
}

bool SegmentProducer::Attach(uint32_t key) {
    vdev_free(dev_);
    base_ = nullptr;
    size_ = 0;
    record_ = nullptr;
    frame_ = cells_ = cursor_image_ = cursor_mask_ = nullptr;
    palette_ = nullptr;
    palette_entries_ = 0;
    cursor_visible_ = false;
    dev_ = vdev_open(key);
    if (!dev_) return Fail("no segment with key " + std::to_string(key));
    base_ = vdev_map(dev_);
    size_ = vdev_get_mapped_size(dev_);
    if (!base_) return Fail("cannot attach the segment");
    if (vdev_check_header(base_, size_) != VDEV_CHECK_OK) return Fail("bad segment header");
    record_ = vdev_record_at(base_, size_);
    if (!record_ || record_->magic != VDEV_RECORD_MAGIC) return Fail("bad device record");
    frame_ = static_cast<uint8_t*>(vdev_region_at(base_, size_, record_->fb_offset, record_->fb_size));
    cells_ = static_cast<uint8_t*>(vdev_region_at(base_, size_, record_->cell_map_offset, record_->cell_map_size));
    if (!frame_ || !cells_ || record_->cell_size == 0) return Fail("frame buffer or cell map missing");
    if (!ModeUsable(Width(), Height(), BitsPerPixel()))
        return Fail("current mode does not fit the frame buffer and cell map");
    if (record_->cursor_size >= VDEV_CURSOR_PLANE_BYTES)
        cursor_image_ =
            static_cast<uint8_t*>(vdev_region_at(base_, size_, record_->cursor_offset, VDEV_CURSOR_PLANE_BYTES));
    if (record_->mask_size >= VDEV_CURSOR_PLANE_BYTES)
        cursor_mask_ =
            static_cast<uint8_t*>(vdev_region_at(base_, size_, record_->mask_offset, VDEV_CURSOR_PLANE_BYTES));
    if (record_->flags & VDEV_FLAG_PALETTE) {
        palette_entries_ = std::min(record_->palette_entries, record_->palette_size / 4);
        palette_ = static_cast<uint32_t*>(vdev_region_at(base_, size_, record_->palette_offset, palette_entries_ * 4));
        if (!palette_) palette_entries_ = 0;
    }
    return true;
}

bool SegmentProducer::ModeUsable(uint32_t width, uint32_t height, uint32_t bits) const {
    if (width == 0 || height == 0 || (bits != 8 && bits != 16 && bits != 24)) return false;
    if (width > 0xFFFF || height > 0xFFFF) return false;
    const uint64_t cell = record_->cell_size;
    const uint64_t columns = (width + cell - 1) / cell, rows = (height + cell - 1) / cell;
    // The encoder reads whole cells, so the last cell row must be readable
    // to its right edge even where the screen ends inside it.
    const uint64_t readable =
        static_cast<uint64_t>(vdev_frame_pitch(width, bits)) * rows * cell + columns * cell * (bits / 8);
    return readable <= record_->fb_size && columns * rows <= record_->cell_map_size;
}

uint8_t* SegmentProducer::PixelAt(uint32_t x, uint32_t y) const {
    return frame_ + static_cast<size_t>(y) * Pitch() + static_cast<size_t>(x) * (BitsPerPixel() / 8);
}

void SegmentProducer::WritePixel(uint32_t x, uint32_t y, uint32_t colour) {
    uint8_t* pixel = PixelAt(x, y);
    const uint8_t red = colour >> 16, green = colour >> 8, blue = colour;
    switch (BitsPerPixel()) {
    case 8: pixel[0] = static_cast<uint8_t>(colour); break;
    case 16: {
        const uint16_t value = static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
        pixel[0] = static_cast<uint8_t>(value);
        pixel[1] = static_cast<uint8_t>(value >> 8);
        break;
    }
    default:  // 24 bits: blue, green, red
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
    }
}

uint32_t SegmentProducer::ReadPixel(uint32_t x, uint32_t y) const {
    if (x >= Width() || y >= Height()) return 0;
    const uint8_t* pixel = PixelAt(x, y);
    switch (BitsPerPixel()) {
    case 8: return pixel[0];
    case 16: {
        const uint32_t value = pixel[0] | pixel[1] << 8;
        return ((value >> 11) & 0x1F) << 19 | ((value >> 5) & 0x3F) << 10 | (value & 0x1F) << 3;
    }
    default: return static_cast<uint32_t>(pixel[2]) << 16 | pixel[1] << 8 | pixel[0];
    }
}

void SegmentProducer::MarkCells(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const uint32_t cell = record_->cell_size;
    const uint32_t columns = (Width() + cell - 1) / cell;
    for (uint32_t row = y0 / cell; row <= (y1 - 1) / cell; ++row)
        for (uint32_t column = x0 / cell; column <= (x1 - 1) / cell; ++column)
            cells_[static_cast<size_t>(row) * columns + column] = kCellChanged;
}

void SegmentProducer::AddChange() { __atomic_fetch_add(&record_->change_counter, 1u, __ATOMIC_SEQ_CST); }

void SegmentProducer::FillRect(int x, int y, int width, int height, uint32_t colour) {
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, Width());
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, Height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row)
        for (int64_t column = x0; column < x1; ++column)
            WritePixel(static_cast<uint32_t>(column), static_cast<uint32_t>(row), colour);
    MarkCells(x0, y0, x1, y1);
    AddChange();
}

void SegmentProducer::Pattern(uint32_t seed) {
    uint32_t state = seed ? seed : 1;
    for (uint32_t row = 0; row < Height(); ++row)
        for (uint32_t column = 0; column < Width(); ++column) {
            // xorshift: cheap, deterministic, and varied enough per cell
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            WritePixel(column, row, state & 0xFFFFFF);
        }
    MarkCells(0, 0, Width(), Height());
    AddChange();
}

bool SegmentProducer::PushCommand(uint32_t code, const uint32_t* args, size_t count) {
    uint32_t payload[8] = {code};
    if (count > 7 || (count && !args)) return false;
    if (count) memcpy(payload + 1, args, count * 4);
    return vdev_ring_push(base_, size_, 1, payload, static_cast<uint32_t>((count + 1) * 4)) == VDEV_RING_DONE;
}

bool SegmentProducer::SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
    if (!ModeUsable(width, height, bits_per_pixel)) return false;
    record_->width = width;
    record_->height = height;
    record_->bits_per_pixel = bits_per_pixel;
    return PushCommand(VDEV_CMD_MODE, nullptr, 0);
}

bool SegmentProducer::CopyRect(int x, int y, int width, int height, int dx, int dy) {
    const auto inside = [this](int64_t left, int64_t top, int64_t w, int64_t h) {
        return left >= 0 && top >= 0 && w > 0 && h > 0 && left + w <= Width() && top + h <= Height();
    };
    if (!inside(x, y, width, height) || !inside(int64_t{x} + dx, int64_t{y} + dy, width, height)) return false;
    const size_t row_bytes = static_cast<size_t>(width) * (BitsPerPixel() / 8);
    // Rows move in the order that never reads a row already overwritten.
    for (int i = 0; i < height; ++i) {
        const int row = dy > 0 ? i : height - 1 - i;
        memmove(PixelAt(x, y + row), PixelAt(x + dx, y + dy + row), row_bytes);
    }
    const uint32_t args[3] = {PackPair(x, y), PackPair(x + width, y + height), PackPair(dx, dy)};
    if (!PushCommand(VDEV_CMD_DAMAGE, args, 3)) {
        MarkCells(x, y, x + width, y + height);
        AddChange();
    }
    return true;
}

void SegmentProducer::OrCursorEvents(uint32_t bits) {
    if (cursor_visible_) bits |= VDEV_CURSOR_SHOWN_MASK;
    AtomicOr(record_->cursor_events, bits);
}

bool SegmentProducer::SetCursor(const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y, bool visible) {
    if (!cursor_image_ || !cursor_mask_ || !image || !mask) return false;
    memcpy(cursor_image_, image, VDEV_CURSOR_PLANE_BYTES);
    memcpy(cursor_mask_, mask, VDEV_CURSOR_PLANE_BYTES);
    // Keep the pointer where it is while the hot spot changes.
    const int64_t x = int64_t{record_->cursor_x} + record_->hot_x;
    const int64_t y = int64_t{record_->cursor_y} + record_->hot_y;
    record_->hot_x = hot_x;
    record_->hot_y = hot_y;
    record_->cursor_x = static_cast<int32_t>(x - hot_x);
    record_->cursor_y = static_cast<int32_t>(y - hot_y);
    cursor_visible_ = visible;
    AtomicOr(record_->flags, VDEV_FLAG_CURSOR_VALID);
    OrCursorEvents(VDEV_CURSOR_SHAPE_CHANGED);
    return true;
}

void SegmentProducer::MoveCursor(int x, int y) {
    record_->cursor_x = static_cast<int32_t>(int64_t{x} - record_->hot_x);
    record_->cursor_y = static_cast<int32_t>(int64_t{y} - record_->hot_y);
    OrCursorEvents(VDEV_CURSOR_MOVED);
}

bool SegmentProducer::SetPalette(uint32_t first, uint32_t count, const uint32_t* colours) {
    if (!palette_ || !colours || count == 0 || first >= palette_entries_ || count > palette_entries_ - first ||
        first + count > VDEV_PALETTE_CHANGE_WORDS * 32)
        return false;
    memcpy(palette_ + first, colours, static_cast<size_t>(count) * 4);
    for (uint32_t entry = first; entry < first + count; ++entry)
        AtomicOr(record_->palette_changed[entry / 32], 1u << (entry % 32));
    return true;
}
