/*
 * Draws into the frame memory that writer_ exposes and records there what changed. Drawing calls
 * write their pixels first and announce the area afterwards, so a change is not announced ahead of
 * its pixels. Colours are 0xRRGGBB, or a plain index at 8 bits; WritePixel and ReadPixel convert
 * between that and the frame's format.
 */
#include "segproducer/segment_producer.h"

#include <algorithm>
#include <cstring>

// Checks no bounds, so callers clip or test first. With a pitch of 300 at 24 bits, (2, 1) lies at
// byte 300 + 6 = 306.
uint8_t* SegmentProducer::PixelAt(uint32_t x, uint32_t y) const {
    return writer_.Frame() + static_cast<size_t>(y) * Pitch() + static_cast<size_t>(x) * (BitsPerPixel() / 8);
}

void SegmentProducer::WritePixel(uint32_t x, uint32_t y, uint32_t colour) {
    uint8_t* pixel = PixelAt(x, y);
    const uint8_t red = colour >> 16, green = colour >> 8, blue = colour;
    switch (BitsPerPixel()) {
    case 8: pixel[0] = static_cast<uint8_t>(colour); break;
    case 16: {
        // Keeps the top 5, 6 and 5 bits, stored low byte first: 0xFF8040 becomes 0xFC08, the bytes
        // 08 FC.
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

// A position outside the screen reads as 0, the same as black.
uint32_t SegmentProducer::ReadPixel(uint32_t x, uint32_t y) const {
    if (x >= Width() || y >= Height()) return 0;
    const uint8_t* pixel = PixelAt(x, y);
    switch (BitsPerPixel()) {
    case 8: return pixel[0];
    case 16: {
        const uint32_t value = pixel[0] | pixel[1] << 8;
        // The bits dropped on writing come back as zeros, so 0xFF8040 written at 16 bits reads as
        // 0xF88040.
        return ((value >> 11) & 0x1F) << 19 | ((value >> 5) & 0x3F) << 10 | (value & 0x1F) << 3;
    }
    default: return static_cast<uint32_t>(pixel[2]) << 16 | pixel[1] << 8 | pixel[0];
    }
}

// Clips to the screen: x = -5 with width 10 fills columns 0 to 4. The sums are 64-bit so that
// large values cannot overflow, and an area with nothing visible records no change.
void SegmentProducer::FillRect(int x, int y, int width, int height, uint32_t colour) {
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, Width());
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, Height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row)
        for (int64_t column = x0; column < x1; ++column)
            WritePixel(static_cast<uint32_t>(column), static_cast<uint32_t>(row), colour);
    writer_.MarkCells(x0, y0, x1, y1);
    writer_.AddChange();
}

void SegmentProducer::Pattern(uint32_t seed) {
    // Xorshift never leaves 0, so seed 0 draws the same picture as seed 1.
    uint32_t state = seed ? seed : 1;
    for (uint32_t row = 0; row < Height(); ++row)
        for (uint32_t column = 0; column < Width(); ++column) {
            // xorshift: cheap, deterministic, and varied enough per cell
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            WritePixel(column, row, state & 0xFFFFFF);
        }
    writer_.MarkCells(0, 0, Width(), Height());
    writer_.AddChange();
}

// The source is at (x + dx, y + dy). Both areas must lie wholly on the screen; otherwise nothing
// is drawn or recorded.
bool SegmentProducer::CopyRect(int x, int y, int width, int height, int dx, int dy) {
    const auto inside = [this](int64_t left, int64_t top, int64_t w, int64_t h) {
        return left >= 0 && top >= 0 && w > 0 && h > 0 && left + w <= Width() && top + h <= Height();
    };
    if (!inside(x, y, width, height) || !inside(int64_t{x} + dx, int64_t{y} + dy, width, height)) return false;
    const size_t row_bytes = static_cast<size_t>(width) * (BitsPerPixel() / 8);
    // Rows move in the order that never reads a row already overwritten.
    for (int i = 0; i < height; ++i) {
        // With dy = 1 the source lies below, so going down reads row 1 before it is overwritten; a
        // negative dy needs the reverse. At dy = 0 memmove copes with the overlap within a row.
        const int row = dy > 0 ? i : height - 1 - i;
        memmove(PixelAt(x, y + row), PixelAt(x + dx, y + dy + row), row_bytes);
    }
    // When the copy cannot be recorded as a move, its target is marked as an ordinary change.
    if (!writer_.PushDamage(x, y, x + width, y + height, dx, dy)) {
        writer_.MarkCells(x, y, x + width, y + height);
        writer_.AddChange();
    }
    return true;
}
