// A synthetic display driver for a station's virtual video segment: it
// draws at the frame-buffer pitch, marks changed cells, adds to the change
// counter and feeds the command ring, cursor and palette the way the real
// driver does. Tests of the encoder and the video relay drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kdrv/vdev.h"

class SegmentProducer {
public:
    SegmentProducer() = default;
    ~SegmentProducer();
    SegmentProducer(const SegmentProducer&) = delete;
    SegmentProducer& operator=(const SegmentProducer&) = delete;

    // Attaches to the segment keyed by the station id and checks its header,
    // regions and current mode; false with Error() telling why. Every other
    // call needs a successful attach.
    bool Attach(uint32_t key);
    const std::string& Error() const { return error_; }

    uint32_t Width() const { return record_->width; }
    uint32_t Height() const { return record_->height; }
    uint32_t BitsPerPixel() const { return record_->bits_per_pixel; }
    uint32_t Pitch() const { return vdev_frame_pitch(Width(), BitsPerPixel()); }
    VdevRecord* Record() { return record_; }
    void* Base() { return base_; }
    size_t MappedSize() const { return size_; }

    // Colours are 0xRRGGBB at 16 and 24 bits and a palette index at 8 bits.
    // Each drawing call is one batch: pixels, then cell marks, then one
    // atomic add to the change counter. Areas are clipped to the screen.
    void FillRect(int x, int y, int width, int height, uint32_t colour);
    void Pattern(uint32_t seed);
    uint32_t ReadPixel(uint32_t x, uint32_t y) const;

    // New current mode plus a mode entry in the command ring; false when the
    // mode is unusable (nothing written) or the ring is full.
    bool SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel);

    // Screen-to-screen copy of the area at (x + dx, y + dy) to (x, y), told
    // by a copy entry; when the ring is full the destination cells are
    // marked instead. False when an area leaves the screen.
    bool CopyRect(int x, int y, int width, int height, int dx, int dy);

    // Any entry: the code and its argument words. False when the ring is full.
    bool PushCommand(uint32_t code, const uint32_t* args, size_t count);

    // Cursor image and AND mask of VDEV_CURSOR_PLANE_BYTES each (1 bit per
    // pixel, 32 rows of 4 bytes).
    bool SetCursor(const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y, bool visible);
    // Pointer position (the hot spot's place on the screen).
    void MoveCursor(int x, int y);

    // Palette entries (0xRRGGBB) with their change bits; false outside the
    // palette region or without one.
    bool SetPalette(uint32_t first, uint32_t count, const uint32_t* colours);

private:
    bool Fail(const std::string& text);
    bool ModeUsable(uint32_t width, uint32_t height, uint32_t bits_per_pixel) const;
    uint8_t* PixelAt(uint32_t x, uint32_t y) const;
    void WritePixel(uint32_t x, uint32_t y, uint32_t colour);
    void MarkCells(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    void AddChange();
    void OrCursorEvents(uint32_t bits);

    VirtualDevice* dev_ = nullptr;
    void* base_ = nullptr;
    size_t size_ = 0;
    VdevRecord* record_ = nullptr;
    uint8_t* frame_ = nullptr;
    uint8_t* cells_ = nullptr;
    uint8_t* cursor_image_ = nullptr;
    uint8_t* cursor_mask_ = nullptr;
    uint32_t* palette_ = nullptr;
    uint32_t palette_entries_ = 0;
    bool cursor_visible_ = false;
    std::string error_;
};
