/*
 * Lets a display driver draw into a station's shared segment and tell the encoder what changed.
 * Attach maps the segment, checks a private copy of its header and keeps the resulting geometry,
 * which bounds the later writes. Pixels, cursor planes and colours go in first; the marks, event
 * bits and ring commands that announce them follow. Any failure while attaching goes through Fail,
 * which undoes the attachment but keeps the reason.
 */
#include "segwriter/segment_writer.h"

#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kdrv/vdev_ring.h"

namespace {

// Cell-map value of a cell the encoder must compare and send.
constexpr uint8_t kCellChanged = 1;

// The release order makes the data written before the call visible to a reader that sees the bits
// with acquire order. Being atomic, it also keeps bits that another process sets or clears in the
// same word at that moment.
void AtomicOr(uint32_t& word, uint32_t bits) { __atomic_fetch_or(&word, bits, __ATOMIC_RELEASE); }

}  // namespace

SegmentWriter::~SegmentWriter() { Detach(); }

bool SegmentWriter::Fail(const std::string& text) {
    error_ = text;
    Detach();
    return false;
}

// Clearing the geometry also disarms the writer: with a zero mode and no palette, MarkCells,
// SetMode and SetPalette return before they touch base_. AddChange and MoveCursor have no such
// check and need an attached segment.
void SegmentWriter::Detach() {
    vdev_free(dev_);
    dev_ = nullptr;
    segment_id_ = -1;
    base_ = nullptr;
    size_ = 0;
    record_ = nullptr;
    geometry_ = {};
    cursor_visible_ = false;
}

bool SegmentWriter::Attach(uint32_t key) {
    Detach();
    dev_ = vdev_open(key);
    if (!dev_) return Fail("no segment with key " + std::to_string(key));
    base_ = static_cast<uint8_t*>(vdev_map(dev_));
    size_ = vdev_get_mapped_size(dev_);
    segment_id_ = vdev_get_segment_id(dev_);
    if (!base_) return Fail("cannot attach the segment");
    if (size_ < VDEV_HEADER_SIZE) return Fail("segment smaller than its header");
    // The check and the values taken from it use one snapshot, because another process may change
    // the shared header between two reads.
    VdevHeader copy;
    memcpy(&copy, base_, sizeof copy);
    std::optional<SegmentGeometry> geometry =
        ReadSegmentGeometry(reinterpret_cast<const uint8_t*>(&copy), sizeof copy, size_, &error_);
    if (!geometry) return Fail(error_);
    geometry_ = *geometry;
    // Where the checked copy's ring count puts it, not what the segment says now.
    record_ = &reinterpret_cast<VdevHeader*>(base_)->record;
    hot_x_ = copy.record.hot_x;
    hot_y_ = copy.record.hot_y;
    // The header stores the image's corner, the writer the pointer itself: corner 100 with hot
    // spot 5 gives pointer 105. The sum is made in 64 bits because both values come from the
    // segment and could overflow an int.
    pointer_x_ = static_cast<int>(int64_t{copy.record.cursor_x} + hot_x_);
    pointer_y_ = static_cast<int>(int64_t{copy.record.cursor_y} + hot_y_);
    return true;
}

bool SegmentWriter::Gone() const {
    if (segment_id_ < 0) return true;
    shmid_ds ds{};
    // Removed by its owner: the id no longer answers, or it is only waiting
    // for its last user to detach.
    if (shmctl(segment_id_, IPC_STAT, &ds) != 0) return errno != EINTR;
    return (ds.shm_perm.mode & SHM_DEST) != 0;
}

// The right and bottom edges are exclusive. With 16-pixel cells, x from 10 to 40 marks columns 0
// to 2, since (40 - 1) / 16 is 2. Clamping to the mode keeps the marks inside the map, which
// SetMode has checked for that size.
void SegmentWriter::MarkCells(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    x1 = std::min(x1, geometry_.mode.width);
    y1 = std::min(y1, geometry_.mode.height);
    if (x0 >= x1 || y0 >= y1) return;
    // A cell must never be read as marked before its pixels are in place.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    const uint32_t cell = geometry_.cell_size, columns = geometry_.CellColumns();
    uint8_t* cells = base_ + geometry_.cell_map_offset;
    for (uint32_t row = y0 / cell; row <= (y1 - 1) / cell; ++row)
        memset(cells + static_cast<size_t>(row) * columns + x0 / cell, kCellChanged, (x1 - 1) / cell - x0 / cell + 1);
}

void SegmentWriter::AddChange() { __atomic_fetch_add(&record_->change_counter, 1u, __ATOMIC_RELEASE); }

// The code takes the first word and up to seven arguments follow, so three arguments make 16
// bytes. False also means that the ring did not take the command.
bool SegmentWriter::PushCommand(uint32_t code, const uint32_t* args, size_t count) {
    uint32_t payload[8] = {code};
    if (count > 7 || (count && !args)) return false;
    if (count) memcpy(payload + 1, args, count * 4);
    return vdev_ring_push(base_, size_, 1, payload, static_cast<uint32_t>((count + 1) * 4)) == VDEV_RING_DONE;
}

bool SegmentWriter::PushDamage(int x, int y, int u, int v, int w, int h) {
    // Each half passes through 16 bits first, so a negative low value cannot spill its sign into
    // the high one: pair(-1, 5) is 0x0005FFFF.
    const auto pair = [](int low, int high) {
        return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
    };
    // The relay names these three pairs (x0, y0), (x1, y1) and (dx, dy):
    // (x, y) is (x0, y0), (u, v) is (x1, y1) and (w, h) is (dx, dy), the step
    // from the destination to the source, not a size.
    const uint32_t args[3] = {pair(x, y), pair(u, v), pair(w, h)};
    return PushCommand(VDEV_CMD_DAMAGE, args, 3);
}

// A mode that does not fit changes nothing. The header is filled before the command is pushed, so
// whoever acts on the command finds the new size there.
bool SegmentWriter::SetMode(const SegmentMode& mode) {
    if (!SegmentModeFits(geometry_, mode)) return false;
    geometry_.mode = mode;
    record_->width = mode.width;
    record_->height = mode.height;
    record_->bits_per_pixel = mode.bits_per_pixel;
    return PushCommand(VDEV_CMD_MODE, nullptr, 0);
}

// The shown bit goes along with every event while the cursor is visible, so a move alone still
// reports it as shown.
void SegmentWriter::OrCursorEvents(uint32_t bits) {
    if (cursor_visible_) bits |= VDEV_CURSOR_SHOWN_MASK;
    AtomicOr(record_->cursor_events, bits);
}

bool SegmentWriter::SetCursor(const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y, bool visible) {
    if (!HasCursor() || !image || !mask) return false;
    memcpy(base_ + geometry_.cursor_image_offset, image, VDEV_CURSOR_PLANE_BYTES);
    memcpy(base_ + geometry_.cursor_mask_offset, mask, VDEV_CURSOR_PLANE_BYTES);
    hot_x_ = hot_x;
    hot_y_ = hot_y;
    record_->hot_x = hot_x;
    record_->hot_y = hot_y;
    // The pointer stays where it is and the corner moves: pointer 105 with a new hot spot 8 puts
    // the corner at 97.
    record_->cursor_x = static_cast<int32_t>(int64_t{pointer_x_} - hot_x);
    record_->cursor_y = static_cast<int32_t>(int64_t{pointer_y_} - hot_y);
    cursor_visible_ = visible;
    AtomicOr(record_->flags, VDEV_FLAG_CURSOR_VALID);
    OrCursorEvents(VDEV_CURSOR_SHAPE_CHANGED);
    return true;
}

void SegmentWriter::MoveCursor(int x, int y) {
    pointer_x_ = x;
    pointer_y_ = y;
    record_->cursor_x = static_cast<int32_t>(int64_t{x} - hot_x_);
    record_->cursor_y = static_cast<int32_t>(int64_t{y} - hot_y_);
    OrCursorEvents(VDEV_CURSOR_MOVED);
}

bool SegmentWriter::SetPalette(uint32_t first, uint32_t count, const uint32_t* colours) {
    const uint32_t entries = geometry_.palette_entries;
    // Comparing count with entries - first avoids the sum first + count, which could wrap; first
    // is already known to be below entries.
    if (!entries || !colours || count == 0 || first >= entries || count > entries - first) return false;
    memcpy(base_ + geometry_.palette_offset + static_cast<size_t>(first) * 4, colours, static_cast<size_t>(count) * 4);
    // One bit stands for one colour, set after the colours are copied: entry 40 is bit 8 of word
    // 1.
    for (uint32_t entry = first; entry < first + count; ++entry)
        AtomicOr(record_->palette_changed[entry / 32], 1u << (entry % 32));
    return true;
}
