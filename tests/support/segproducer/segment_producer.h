// A synthetic display driver for a station's virtual video segment: it
// draws at the frame-buffer pitch, marks changed cells, adds to the change
// counter and feeds the command ring, cursor and palette the way the real
// driver does. Tests of the encoder and the video relay drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kdrv/vdev.h"
#include "segwriter/segment_writer.h"

class SegmentProducer {
public:
    // Attaches to the segment keyed by the station id and checks its header,
    // regions and current mode; false with Error() telling why. Every other
    // call needs a successful attach.
    bool Attach(uint32_t key) { return writer_.Attach(key); }
    const std::string& Error() const { return writer_.Error(); }

    uint32_t Width() const { return writer_.Mode().width; }
    uint32_t Height() const { return writer_.Mode().height; }
    uint32_t BitsPerPixel() const { return writer_.Mode().bits_per_pixel; }
    uint32_t Pitch() const { return writer_.Pitch(); }
    VdevRecord* Record() { return writer_.Record(); }
    void* Base() { return writer_.Base(); }
    size_t MappedSize() const { return writer_.MappedSize(); }

    // Colours are 0xRRGGBB at 16 and 24 bits and a palette index at 8 bits.
    // Each drawing call is one batch: pixels, then cell marks, then one
    // atomic add to the change counter. Areas are clipped to the screen.
    void FillRect(int x, int y, int width, int height, uint32_t colour);
    void Pattern(uint32_t seed);
    uint32_t ReadPixel(uint32_t x, uint32_t y) const;

    // New current mode plus a mode entry in the command ring; false when the
    // mode is unusable (nothing written) or the ring is full.
    bool SetMode(uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
        return writer_.SetMode({width, height, bits_per_pixel});
    }

    // Screen-to-screen copy of the area at (x + dx, y + dy) to (x, y), told
    // by a copy entry; when the ring is full the destination cells are
    // marked instead. False when an area leaves the screen.
    bool CopyRect(int x, int y, int width, int height, int dx, int dy);

    // Any entry: the code and its argument words. False when the ring is full.
    bool PushCommand(uint32_t code, const uint32_t* args, size_t count) {
        return writer_.PushCommand(code, args, count);
    }

    // Cursor image and AND mask of VDEV_CURSOR_PLANE_BYTES each (1 bit per
    // pixel, 32 rows of 4 bytes).
    bool SetCursor(const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y, bool visible) {
        return writer_.SetCursor(image, mask, hot_x, hot_y, visible);
    }
    // Pointer position (the hot spot's place on the screen).
    void MoveCursor(int x, int y) { writer_.MoveCursor(x, y); }

    // Palette entries (0xRRGGBB) with their change bits; false outside the
    // palette region or without one.
    bool SetPalette(uint32_t first, uint32_t count, const uint32_t* colours) {
        return writer_.SetPalette(first, count, colours);
    }

private:
    uint8_t* PixelAt(uint32_t x, uint32_t y) const;
    void WritePixel(uint32_t x, uint32_t y, uint32_t colour);

    SegmentWriter writer_;
};
