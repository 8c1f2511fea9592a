// The writing side of a station's virtual video segment, as a display
// driver does it: pixels at the frame-buffer pitch, then the changed cells
// marked, then one atomic add to the change counter; mode entries in the
// command ring; the cursor fields and the palette with their change bits.
// Places and sizes come from one checked copy of the header taken at
// attach; nothing read from the segment afterwards steers a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kdrv/vdev.h"
#include "segwriter/segment_geometry.h"

class SegmentWriter {
public:
    SegmentWriter() = default;
    ~SegmentWriter();
    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;

    // Attaches to the segment keyed by the station id; false with Error()
    // telling why. Every other call needs a successful attach.
    bool Attach(uint32_t key);
    // Detaches; the segment stays for its owner.
    void Detach();
    const std::string& Error() const { return error_; }

    const SegmentGeometry& Geometry() const { return geometry_; }
    const SegmentMode& Mode() const { return geometry_.mode; }
    uint32_t Pitch() const { return geometry_.Pitch(); }
    void* Base() const { return base_; }
    size_t MappedSize() const { return size_; }
    VdevRecord* Record() const { return record_; }
    uint8_t* Frame() const { return base_ + geometry_.frame_offset; }

    // True once the segment's owner has removed it (or it cannot be looked
    // at any more): a driver then stops drawing.
    bool Gone() const;

    // Marks every cell the pixel area [x0, x1) x [y0, y1) touches, clipped to
    // the screen; the marks are ordered after the pixels written before.
    void MarkCells(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Tells the relay that marked cells are waiting.
    void AddChange();

    // A new current mode plus a mode entry in the command ring; false when
    // the mode does not fit (nothing written) or the ring is full.
    bool SetMode(const SegmentMode& mode);
    // A screen-to-screen copy: the area (x, y)-(u, v), u and v exclusive,
    // now holds what was at (x + w, y + h). Coordinates are signed 16-bit.
    bool PushDamage(int x, int y, int u, int v, int w, int h);
    // Any command entry: the code and its argument words.
    bool PushCommand(uint32_t code, const uint32_t* args, size_t count);

    bool HasCursor() const { return geometry_.cursor_image_offset != 0; }
    // Image and AND mask of VDEV_CURSOR_PLANE_BYTES each (1 bit per pixel,
    // 32 rows of 4 bytes); the pointer stays where it is.
    bool SetCursor(const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y, bool visible);
    // Pointer position (the hot spot's place on the screen).
    void MoveCursor(int x, int y);

    uint32_t PaletteEntries() const { return geometry_.palette_entries; }
    // Entries (0xRRGGBB) with their change bits; false outside the palette.
    bool SetPalette(uint32_t first, uint32_t count, const uint32_t* colours);

private:
    bool Fail(const std::string& text);
    void OrCursorEvents(uint32_t bits);

    VirtualDevice* dev_ = nullptr;
    int segment_id_ = -1;
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    VdevRecord* record_ = nullptr;
    SegmentGeometry geometry_;
    // The cursor as last written, kept here rather than read back.
    int pointer_x_ = 0;
    int pointer_y_ = 0;
    int hot_x_ = 0;
    int hot_y_ = 0;
    bool cursor_visible_ = false;
    std::string error_;
};
