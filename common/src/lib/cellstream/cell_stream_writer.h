// Writers for every record of the cell stream; CellDecoder (cell_decoder.h)
// reads them back. The writer keeps the last cell position through the same
// LastCellPosition as the decoder, so the coordinate bytes it leaves out are
// the ones a decoder infers.
#pragma once

#include <cstdint>
#include <span>

#include "cellstream/cell_stream_format.h"

class CellByteWriter;

// A cell coded against a palette of up to 16 colours.
struct PaletteCell {
    unsigned count = 0;                // n, 1 to 16
    std::span<const uint8_t> colours;  // n colours of the coding depth, in frame-buffer byte order
    std::span<const uint8_t> indices;  // one palette index per pixel, row by row
};

struct CursorShapeRecord {
    uint16_t cursor_x = 0;
    uint16_t cursor_y = 0;
    uint16_t hotspot_x = 0;
    uint16_t hotspot_y = 0;
    std::span<const uint8_t, kCursorMaskBytes> mask_a;
    std::span<const uint8_t, kCursorMaskBytes> mask_b;
};

// The 15-bit colour of a PALETTE record for a 32-bit palette entry.
uint16_t palette_colour(uint32_t entry);

class CellStreamWriter {
public:
    // pack_3bit: feature bit 3, which decides the index width of 5 to 8 colours.
    explicit CellStreamWriter(bool pack_3bit) : pack_3bit_(pack_3bit) {}

    const LastCellPosition& Position() const { return position_; }

    void WriteCursorPos(CellByteWriter& out, uint16_t x, uint16_t y);
    void WriteCursorShape(CellByteWriter& out, const CursorShapeRecord& shape);
    void WritePalette(CellByteWriter& out, std::span<const uint32_t, kPaletteEntries> entries);
    void WriteDesktopMode(CellByteWriter& out, uint16_t width, uint16_t height, uint16_t bits_per_pixel);
    void WriteCopyRect(CellByteWriter& out, uint16_t src_x, uint16_t src_y, uint16_t x0, uint16_t y0, uint16_t x1,
                       uint16_t y1);
    // count cells right of the last cell equal it; the position moves on by count.
    void WriteRepeat(CellByteWriter& out, uint8_t count, bool short_form);

    // Long-form cells.
    void WriteRect(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t> pixels);
    void WriteRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell);

    // Short-form cells. The NOPAL forms index the palette of the last record that carried one.
    void WriteShortRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell);
    void WriteShortRectCompressedNoPal(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell);
    void WriteOp3Cell(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell);
    void WriteOp3CellNoPal(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell);
    // Completes the RGB565 cell at (x, y); leaves the position alone.
    void WriteHueCell(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t, kHueBytes> hue);
    // Compresses the 96 bytes with PackBits when allowed (feature bit 10) and
    // the result is at most 89 bytes.
    void WriteYuvCell(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t, kYuvCellBytes> yuv,
                      bool pack_bits);

private:
    // Writes the coordinate bytes a cell needs and returns their flags.
    uint8_t WriteCoordinates(CellByteWriter& out, uint8_t flags, uint8_t x, uint8_t y);
    void WriteShortPaletteCell(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y, const PaletteCell& cell,
                               bool with_palette);
    void WriteOp3(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y, const PaletteCell& cell, bool with_palette);
    void CheckCell(const PaletteCell& cell, bool with_palette) const;

    bool pack_3bit_;
    LastCellPosition position_;
};

// The JPEG cells block around a body as the JPEG cell buffer produces it
// (u32 picture length, picture, list); padding is feature bit 15.
void write_jpeg_cells_block(CellByteWriter& out, bool padding, std::span<const uint8_t> body);
// The same block from its parts.
void write_jpeg_cells(CellByteWriter& out, bool padding, std::span<const uint8_t> picture,
                      std::span<const JpegCellEntry> entries);
