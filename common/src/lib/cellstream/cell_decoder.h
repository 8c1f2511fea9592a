// Reference decoder of the cell stream: turns the video-slot messages of one
// connection into a frame, the palette of an 8-bit screen and the cursor.
// Every record is checked against the format and the screen before it
// touches the frame; a malformed message is refused with the reason. The
// reader side of CellStreamWriter (cell_stream_writer.h), record for record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/cell_stream_format.h"
#include "cellstream/encoder_caps.h"

// The screen as the decoder holds it: whole cells, columns x cell size pixels
// wide and rows x cell size high, in the frame buffer's byte order. A 24-bit
// screen in RGB565 mode is held at 24 bits, with the low bits from its hue records.
struct DecodedFrame {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bits_per_pixel = 0;
    unsigned bytes_per_pixel = 0;
    unsigned cell_size = 0;
    unsigned columns = 0;
    unsigned rows = 0;
    size_t pitch = 0;
    std::vector<uint8_t> pixels;

    bool HasMode() const { return bits_per_pixel != 0; }
    // The bytes of the pixel at (x, y); the caller keeps x and y inside the cells.
    std::span<const uint8_t> Pixel(unsigned x, unsigned y) const {
        return std::span(pixels).subspan(size_t(y) * pitch + size_t(x) * bytes_per_pixel, bytes_per_pixel);
    }
};

struct DecodedCursor {
    bool shape_known = false;
    uint16_t shape_x = 0;  // the cursor position carried by the shape record
    uint16_t shape_y = 0;
    uint16_t hotspot_x = 0;
    uint16_t hotspot_y = 0;
    std::array<uint8_t, kCursorMaskBytes> mask_a{};
    std::array<uint8_t, kCursorMaskBytes> mask_b{};
    bool position_known = false;
    uint16_t x = 0;
    uint16_t y = 0;
};

struct CellDecodeResult {
    bool ok = true;
    CellStreamFault fault = CellStreamFault::kBadValue;
    size_t offset = 0;  // where the refused record begins in its message
    std::string text;

    explicit operator bool() const { return ok; }
};

class CellDecoder {
public:
    // The switches the encoder derived from the same capability record (after
    // the "EnableOp4" mask): the cell size, RGB565 mode, 3-bit packing and the
    // JPEG cells padding decide how the stream reads.
    explicit CellDecoder(const EncoderSwitches& caps);

    // Decodes one message of the video slot: a packet of records, or a JPEG
    // cells block (a message that begins with its header word). On a refusal
    // the records before the faulty one have been applied.
    CellDecodeResult DecodeMessage(std::span<const uint8_t> message);

    const DecodedFrame& Frame() const { return frame_; }
    const std::array<uint16_t, kPaletteEntries>& PaletteColours() const { return palette_colours_; }
    const DecodedCursor& Cursor() const { return cursor_; }

private:
    void DecodePacket(CellByteReader& in);
    void DecodeLongRecord(uint16_t header, CellByteReader& record);
    void DecodeShortRecord(uint16_t header, CellByteReader& in);
    void DecodeJpegCells(CellByteReader& in);

    void SetDesktopMode(uint16_t width, uint16_t height, uint16_t bits_per_pixel);
    void CopyRect(CellByteReader& in);
    void Repeat(unsigned count);
    void RawCell(uint8_t flags, CellByteReader& in);
    struct PaletteCellForm {
        unsigned colours;  // n, or 0 when only the bits code is known (the palette's own count counts)
        unsigned index_bits;
        bool carries_palette;
    };
    void PaletteCell(uint8_t flags, const PaletteCellForm& form, CellByteReader& in);
    void HueCell(CellByteReader& in);
    void YuvCell(uint8_t flags, CellByteReader& in);

    void RequireMode(const char* record) const;
    // Reads or infers the cell's coordinates and checks them against the grid.
    std::pair<unsigned, unsigned> CellCoordinates(uint8_t flags, CellByteReader& in) const;
    // Stores a cell given in coding-depth pixels (RGB565 for a 24-bit screen in RGB565 mode).
    void PutCodedCell(unsigned x, unsigned y, std::span<const uint8_t> coded);
    std::span<uint8_t> CellRow(unsigned x, unsigned y, unsigned row);
    unsigned CodingDepth() const;
    bool Rgb565Screen() const { return rgb565_mode_ && frame_.bits_per_pixel == 24; }

    unsigned cell_size_;
    bool rgb565_mode_;
    bool pack_3bit_;
    bool jpeg_padding_;

    DecodedFrame frame_;
    std::array<uint16_t, kPaletteEntries> palette_colours_{};
    DecodedCursor cursor_;
    LastCellPosition last_cell_;
    // The palette of the last cell record that carried one, since the last desktop mode.
    std::array<uint8_t, kMaxPaletteColours * 3> last_palette_{};
    unsigned last_palette_count_ = 0;
};
