/*
 * Appends cell stream records to a byte writer: a header word, then for most records an op word or
 * coordinates, then the payload. The cell writers share position_, the last cell coded, and leave
 * out a coordinate that follows from it, so records must reach the reader complete and in the
 * order written. A repeat moves that position and a desktop mode clears it, while hue, cursor,
 * palette and copy records leave it alone. Lengths are worked out before the first byte goes out,
 * so a record too long for its header throws without leaving a partial record.
 */
#include "cellstream/cell_stream_writer.h"

#include <array>
#include <string>

#include "cellstream/byte_cursor.h"
#include "cellstream/index_packing.h"
#include "cellstream/packbits.h"

namespace {

// The limit is 0x7FFF because bit 15 of the header marks the short form: a length of 0x8000 would
// be read as another kind of record.
uint16_t long_header_length(size_t bytesAfterHeader)
{
    if (bytesAfterHeader >= kShortFormBit)
        throw CellStreamError(CellStreamFault::Overflow,
                              "long record of " + std::to_string(bytesAfterHeader) + " bytes");
    return uint16_t(bytesAfterHeader);
}

// The field has six bits, so 64 would spill into the group number and is refused. Group 0 with
// field 2 and no flags gives 0x8000 | 2 << 6 = 0x8080.
uint16_t short_header(uint8_t group, unsigned field, uint8_t flags)
{
    if (field > kShortFieldMax)
        throw CellStreamError(CellStreamFault::Overflow, "short record field " + std::to_string(field));
    return uint16_t(kShortFormBit | group << kShortGroupShift | field << kShortFieldShift | (flags & kShortFlagsMask));
}

size_t coordinate_bytes(uint8_t flags)
{
    return ((flags & kFlagX) ? 1 : 0) + ((flags & kFlagY) ? 1 : 0);
}

} // namespace

// An x byte is needed unless the cell lies just right of the last one, a y byte unless the row is
// the same. From (7, 0), cell (8, 0) needs neither, while (0, 1) needs both.
uint8_t CellPosition::FlagsFor(unsigned cellX, unsigned cellY) const
{
    uint8_t flags = 0;
    if (int(cellX) != x + 1)
        flags |= kFlagX;
    if (int(cellY) != y)
        flags |= kFlagY;
    return flags;
}

// Keeps the top five bits of each channel and swaps the outer two: bits 16-23 land at the bottom
// and the low byte at bits 10-14. So 0xFF0000 becomes 0x001F and 0x0000FF becomes 0x7C00; bit 15
// stays clear.
uint16_t palette_colour(uint32_t entry)
{
    const unsigned high = (entry >> 16) & 0xFF, middle = (entry >> 8) & 0xFF, low = entry & 0xFF;
    return uint16_t((high >> 3) | (middle >> 3) << 5 | (low >> 3) << 10);
}

uint8_t CellStreamWriter::WriteCoordinates(CellByteWriter& out, uint8_t flags, uint8_t x, uint8_t y)
{
    if (flags & kFlagX)
        out.U8(x);
    if (flags & kFlagY)
        out.U8(y);
    return flags;
}

void CellStreamWriter::WriteCursorPos(CellByteWriter& out, uint16_t x, uint16_t y)
{
    out.U16(kCursorPosH);
    out.U16(kOpCursorPos << 8);
    out.U16(x);
    out.U16(y);
}

// The cursor position goes out y first, but the hotspot x first; the reader relies on this order.
// The fixed length in H holds only for two masks of 128 bytes.
void CellStreamWriter::WriteCursorShape(CellByteWriter& out, const CursorShapeRecord& shape)
{
    out.U16(kCursorShapeH);
    out.U16(kOpCursorShape << 8);
    out.U32(kCursorShapeWord0);
    out.U32(kCursorShapeWord1);
    out.U16(shape.cursorY);
    out.U16(shape.cursorX);
    out.U16(shape.hotspotX);
    out.U16(shape.hotspotY);
    out.Bytes(shape.maskA);
    out.Bytes(shape.maskB);
}

void CellStreamWriter::WritePalette(CellByteWriter& out, std::span<const uint32_t, kPaletteEntries> entries)
{
    out.U16(kPaletteH);
    out.U16(kOpPalette << 8);
    for (uint32_t entry : entries)
        out.U16(palette_colour(entry));
}

void CellStreamWriter::WriteDesktopMode(CellByteWriter& out, uint16_t width, uint16_t height, uint16_t bitsPerPixel)
{
    out.U16(kDesktopModeH);
    out.U16(kOpDesktopMode << 8);
    out.U16(width);
    out.U16(height);
    out.U16(bitsPerPixel);
    // Forgets the last cell, so the first cell after a mode change carries both coordinates, even
    // cell (0, 0).
    position_.Unset();
}

void CellStreamWriter::WriteCopyRect(CellByteWriter& out, uint16_t srcX, uint16_t srcY, uint16_t x0, uint16_t y0,
                                     uint16_t x1, uint16_t y1)
{
    out.U16(kSCopyRectH);
    out.U16(kOpSCopyRect << 8);
    for (uint16_t v : {srcX, srcY, x0, y0, x1, y1})
        out.U16(v);
}

void CellStreamWriter::WriteRepeat(CellByteWriter& out, uint8_t count, bool shortForm)
{
    if (shortForm) {
        out.U16(kHeaderShortRep);
    } else {
        out.U16(kRepH);
        out.U16(kOpRep << 8);
    }
    out.U8(count);
    // The run ends count cells further right. After a cell at x = 2 and a repeat of 5 the position
    // is 7, and a cell at 8 needs no x byte.
    position_.x += count;
}

void CellStreamWriter::WriteRect(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t> pixels)
{
    const uint8_t flags = position_.FlagsFor(x, y);
    // H counts the op word but not itself: a raw cell of 192 bytes without coordinates gives 194.
    out.U16(long_header_length(2 + coordinate_bytes(flags) + pixels.size()));
    out.U16(uint16_t(kOpRect << 8 | kFlagCellRecord | flags));
    WriteCoordinates(out, flags, x, y);
    out.Bytes(pixels);
    position_ = {x, y};
}

// The count travels as n - 1 in four bits, hence 1 to 16. The palette bytes must divide evenly
// among the colours; without a palette in the record their size doesn't matter.
void CellStreamWriter::CheckCell(const PaletteCell& cell, bool withPalette) const
{
    if (cell.count < 1 || cell.count > kMaxPaletteColours || (withPalette && cell.colours.size() % cell.count != 0))
        throw CellStreamError(CellStreamFault::BadValue, "palette cell of " + std::to_string(cell.count) + " colours");
}

void CellStreamWriter::WriteRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell)
{
    CheckCell(cell, true);
    const uint8_t flags = position_.FlagsFor(x, y);
    const unsigned bits = index_bits_for_colours(cell.count, pack3Bit_);
    // A single 2-byte colour on a cell without coordinates gives 2 + 0 + 2 + 0 = 4, as one colour
    // needs no index bytes.
    const size_t length = 2 + coordinate_bytes(flags) + cell.colours.size() + packed_index_bytes(cell.indices.size(), bits);
    out.U16(long_header_length(length));
    out.U16(uint16_t(kOpRectCompressed << 8 | kFlagCellRecord | flags | (cell.count - 1)));
    WriteCoordinates(out, flags, x, y);
    out.Bytes(cell.colours);
    pack_indices(cell.indices, bits, out);
    position_ = {x, y};
}

void CellStreamWriter::WriteShortPaletteCell(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y,
                                             const PaletteCell& cell, bool withPalette)
{
    CheckCell(cell, withPalette);
    const uint8_t flags = position_.FlagsFor(x, y);
    const unsigned bits = index_bits_for_colours(cell.count, pack3Bit_);
    const size_t paletteBytes = withPalette ? cell.colours.size() : 0;
    // Unlike the long form, this length leaves out the header and must fit in 63. With 2-byte
    // colours and 64 four-bit indices, 14 colours plus both coordinates take 2 + 28 + 32 = 62
    // bytes; 15 colours take 64, and short_header throws.
    const size_t field = coordinate_bytes(flags) + paletteBytes + packed_index_bytes(cell.indices.size(), bits);
    // The colour count is sent even without a palette, because the index width follows from it.
    out.U16(short_header(group, unsigned(field), uint8_t(flags | (cell.count - 1))));
    WriteCoordinates(out, flags, x, y);
    if (withPalette)
        out.Bytes(cell.colours);
    pack_indices(cell.indices, bits, out);
    position_ = {x, y};
}

void CellStreamWriter::WriteShortRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell)
{
    WriteShortPaletteCell(out, kGroupRectCompressed, x, y, cell, true);
}

void CellStreamWriter::WriteShortRectCompressedNoPal(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell)
{
    WriteShortPaletteCell(out, kGroupRectCompressedNoPal, x, y, cell, false);
}

// The header carries no byte length here: the field holds n - 1 and the low flags hold the index
// width code. A cell of 16 three-byte colours, 48 bytes plus 32 of four-bit indices, therefore
// fits although it exceeds 63 bytes.
void CellStreamWriter::WriteOp3(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y, const PaletteCell& cell,
                                bool withPalette)
{
    CheckCell(cell, withPalette);
    const uint8_t flags = position_.FlagsFor(x, y);
    const uint8_t code = bits_code_for_colours(cell.count);
    // Group 6 has no room for n: its field stays 0 (a set bit 11 would mean a cache reference).
    const unsigned field = withPalette ? cell.count - 1 : 0;
    out.U16(short_header(group, field, uint8_t(flags | code)));
    WriteCoordinates(out, flags, x, y);
    if (withPalette)
        out.Bytes(cell.colours);
    pack_indices(cell.indices, index_bits_for_code(code, pack3Bit_), out);
    position_ = {x, y};
}

void CellStreamWriter::WriteOp3Cell(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell)
{
    WriteOp3(out, kGroupOp3CellCompressed, x, y, cell, true);
}

void CellStreamWriter::WriteOp3CellNoPal(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell)
{
    WriteOp3(out, kGroupOp3CellCompressedNoPal, x, y, cell, false);
}

// The constant header has both coordinate flags set and a field of 18, for two coordinates and 16
// hue bytes. position_ is neither read nor moved, so a hue record between two neighbouring cells
// doesn't cost the second one its short coordinates.
void CellStreamWriter::WriteHueCell(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t, kHueBytes> hue)
{
    out.U16(kHeaderHueCell);
    out.U8(x);
    out.U8(y);
    out.Bytes(hue);
}

void CellStreamWriter::WriteYuvCell(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t, kYuvCellBytes> yuv,
                                    bool packBits)
{
    // Room for the worst case of PackBits over 96 bytes, so the limit decides, not the buffer.
    std::array<uint8_t, kYuvCellBytes + kYuvCellBytes / 64 + 2> packed;
    size_t packedLength = 0;
    if (packBits) {
        CellByteWriter packer(packed);
        packbits_encode(yuv, packer);
        packedLength = packer.Position();
    }
    // Packed data is used only up to 89 bytes; otherwise the 96 plain bytes go out and the flag
    // stays clear. The packing has to run before the header is written, since the header says
    // which form follows.
    const bool compressed = packBits && packedLength <= kYuvPackBitsLimit;
    const uint8_t flags = position_.FlagsFor(x, y);
    out.U16(uint16_t(kHeaderYuvCell | flags | (compressed ? kYuvFlagPackBits : 0)));
    WriteCoordinates(out, flags, x, y);
    if (compressed) {
        out.U8(uint8_t(packedLength));
        out.Bytes(std::span(packed).first(packedLength));
    } else {
        out.Bytes(yuv);
    }
    position_ = {x, y};
}

// The body must already begin with the 32-bit picture length, as only the block length is added
// here. Padding isn't counted in that length.
void write_jpeg_cells_block(CellByteWriter& out, bool padding, std::span<const uint8_t> body)
{
    out.U16(kHeaderJpegCells);
    if (padding)
        out.U16(0);
    out.U32(uint32_t(body.size()));
    out.Bytes(body);
}

void write_jpeg_cells(CellByteWriter& out, bool padding, std::span<const uint8_t> picture,
                      std::span<const JpegCellEntry> entries)
{
    out.U16(kHeaderJpegCells);
    if (padding)
        out.U16(0);
    // Counts the picture length word, the picture and the list, but neither the header nor the
    // padding: 100 picture bytes and 3 entries give 4 + 100 + 12 = 116.
    out.U32(uint32_t(4 + picture.size() + entries.size() * sizeof(JpegCellEntry)));
    out.U32(uint32_t(picture.size()));
    out.Bytes(picture);
    for (const JpegCellEntry& e : entries) {
        out.U8(e.kind);
        out.U8(e.run);
        out.U8(e.x);
        out.U8(e.y);
    }
}
