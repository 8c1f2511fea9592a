/*
 * Turns screen cells, cursor data, palettes and copy commands into stream records appended to the
 * caller's byte writer. A cell method first compares the cell with position_ to see which
 * coordinate bytes are needed, since their number enters the header's flags and often its length.
 * It then writes header, coordinates, colours and pixel data in that order, and records the cell
 * as the new position last. The state kept between calls is that position, so records must reach
 * the decoder in the order they were written.
 */
#include "cellstream/cell_stream_writer.h"

#include <array>
#include <string>

#include "cellstream/byte_cursor.h"
#include "cellstream/index_packing.h"
#include "cellstream/packbits.h"

namespace {

uint16_t long_header_length(size_t bytes_after_header) {
    // A length of 0x8000 would set bit 15 and read as a short form, so 32767 is the largest that
    // passes.
    if (bytes_after_header >= kShortFormBit)
        throw CellStreamError(CellStreamFault::kOverflow,
                              "long record of " + std::to_string(bytes_after_header) + " bytes");
    return uint16_t(bytes_after_header);
}

uint16_t short_header(uint8_t group, unsigned field, uint8_t flags) {
    // A larger field would spill into the group bits. For example, group 5, field 3 and flags 0x12
    // give 0x8000 + 0x5000 + 0x00C0 + 0x12 = 0xD0D2.
    if (field > kShortFieldMax)
        throw CellStreamError(CellStreamFault::kOverflow, "short record field " + std::to_string(field));
    return uint16_t(kShortFormBit | group << kShortGroupShift | field << kShortFieldShift | (flags & kShortFlagsMask));
}

size_t coordinate_bytes(uint8_t flags) { return ((flags & kFlagX) ? 1 : 0) + ((flags & kFlagY) ? 1 : 0); }

// The coordinate flags a cell at (x, y) needs after the last cell position.
uint8_t coordinate_flags(const LastCellPosition& last, unsigned x, unsigned y) {
    // With no position to infer from, at the start or after a desktop mode record, both bytes must
    // be sent.
    if (!last.set) return kFlagCoordinates;
    uint8_t flags = 0;
    // With the last cell at (4, 2), a cell at (5, 2) needs no bytes, (6, 2) needs x only, and (0,
    // 3) needs both. The implied x is not wrapped to a byte, so after x = 255 it is 256 and an x
    // byte is sent.
    if (x != last.ImpliedX()) flags |= kFlagX;
    if (y != last.ImpliedY()) flags |= kFlagY;
    return flags;
}

}  // namespace

uint16_t palette_colour(uint32_t entry) {
    const unsigned high = (entry >> 16) & 0xFF, middle = (entry >> 8) & 0xFF, low = entry & 0xFF;
    // Each byte keeps its top five bits, and bits 16-23 of the entry end up lowest. For example,
    // 0x00FF8000 gives 31 + (16 << 5) = 0x021F; the entry's top byte is ignored.
    return uint16_t((high >> 3) | (middle >> 3) << 5 | (low >> 3) << 10);
}

uint8_t CellStreamWriter::WriteCoordinates(CellByteWriter& out, uint8_t flags, uint8_t x, uint8_t y) {
    if (flags & kFlagX) out.U8(x);
    if (flags & kFlagY) out.U8(y);
    return flags;
}

void CellStreamWriter::WriteCursorPos(CellByteWriter& out, uint16_t x, uint16_t y) {
    out.U16(kCursorPosH);
    out.U16(kOpCursorPos << 8);
    out.U16(x);
    out.U16(y);
}

void CellStreamWriter::WriteCursorShape(CellByteWriter& out, const CursorShapeRecord& shape) {
    out.U16(kCursorShapeH);
    out.U16(kOpCursorShape << 8);
    out.U32(kCursorShapeWord0);
    out.U32(kCursorShapeWord1);
    // The cursor position goes out y first, the hotspot x first.
    out.U16(shape.cursor_y);
    out.U16(shape.cursor_x);
    out.U16(shape.hotspot_x);
    out.U16(shape.hotspot_y);
    out.Bytes(shape.mask_a);
    out.Bytes(shape.mask_b);
}

void CellStreamWriter::WritePalette(CellByteWriter& out, std::span<const uint32_t, kPaletteEntries> entries) {
    out.U16(kPaletteH);
    out.U16(kOpPalette << 8);
    for (uint32_t entry : entries) out.U16(palette_colour(entry));
}

void CellStreamWriter::WriteDesktopMode(CellByteWriter& out, uint16_t width, uint16_t height, uint16_t bits_per_pixel) {
    out.U16(kDesktopModeH);
    out.U16(kOpDesktopMode << 8);
    out.U16(width);
    out.U16(height);
    out.U16(bits_per_pixel);
    // The next cell record will carry both of its coordinates.
    position_.Unset();
}

void CellStreamWriter::WriteCopyRect(CellByteWriter& out, uint16_t src_x, uint16_t src_y, uint16_t x0, uint16_t y0,
                                     uint16_t x1, uint16_t y1) {
    out.U16(kSCopyRectH);
    out.U16(kOpSCopyRect << 8);
    for (uint16_t v : {src_x, src_y, x0, y0, x1, y1}) out.U16(v);
}

void CellStreamWriter::WriteRepeat(CellByteWriter& out, uint8_t count, bool short_form) {
    if (short_form) {
        out.U16(kHeaderShortRep);
    } else {
        out.U16(kRepH);
        out.U16(kOpRep << 8);
    }
    out.U8(count);
    // After a cell at x = 4 and a count of 3 the position is x = 7, so a cell at x = 8 on that row
    // needs no coordinates.
    position_.MoveOn(count);
}

void CellStreamWriter::WriteRect(CellByteWriter& out, uint8_t x, uint8_t y, std::span<const uint8_t> pixels) {
    const uint8_t flags = coordinate_flags(position_, x, y);
    // The length covers the op word, the coordinates and the pixels: 192 pixel bytes with both
    // coordinates give 196. If it is too long, the throw comes before anything is written or the
    // position changes.
    out.U16(long_header_length(2 + coordinate_bytes(flags) + pixels.size()));
    out.U16(uint16_t(kOpRect << 8 | kFlagCellRecord | flags));
    WriteCoordinates(out, flags, x, y);
    out.Bytes(pixels);
    position_.Cell(x, y);
}

void CellStreamWriter::CheckCell(const PaletteCell& cell, bool with_palette) const {
    // The range keeps n - 1 within the four low flag bits, and testing for zero first keeps the
    // remainder from dividing by zero. Colours are checked only when they will be sent.
    if (cell.count < 1 || cell.count > kMaxPaletteColours || (with_palette && cell.colours.size() % cell.count != 0))
        throw CellStreamError(CellStreamFault::kBadValue, "palette cell of " + std::to_string(cell.count) + " colours");
}

void CellStreamWriter::WriteRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell) {
    CheckCell(cell, true);
    const uint8_t flags = coordinate_flags(position_, x, y);
    const unsigned bits = index_bits_for_colours(cell.count, pack_3bit_);
    const size_t length =
        2 + coordinate_bytes(flags) + cell.colours.size() + packed_index_bytes(cell.indices.size(), bits);
    out.U16(long_header_length(length));
    out.U16(uint16_t(kOpRectCompressed << 8 | kFlagCellRecord | flags | (cell.count - 1)));
    WriteCoordinates(out, flags, x, y);
    out.Bytes(cell.colours);
    pack_indices(cell.indices, bits, out);
    position_.Cell(x, y);
}

void CellStreamWriter::WriteShortPaletteCell(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y,
                                             const PaletteCell& cell, bool with_palette) {
    CheckCell(cell, with_palette);
    const uint8_t flags = coordinate_flags(position_, x, y);
    const unsigned bits = index_bits_for_colours(cell.count, pack_3bit_);
    const size_t palette_bytes = with_palette ? cell.colours.size() : 0;
    // Here the field is the byte count after the header, at most 63. Two coordinate bytes
    // therefore leave 61 for palette and indices, and a larger cell throws before any output.
    const size_t field = coordinate_bytes(flags) + palette_bytes + packed_index_bytes(cell.indices.size(), bits);
    out.U16(short_header(group, unsigned(field), uint8_t(flags | (cell.count - 1))));
    WriteCoordinates(out, flags, x, y);
    if (with_palette) out.Bytes(cell.colours);
    pack_indices(cell.indices, bits, out);
    position_.Cell(x, y);
}

void CellStreamWriter::WriteShortRectCompressed(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell) {
    WriteShortPaletteCell(out, kGroupRectCompressed, x, y, cell, true);
}

void CellStreamWriter::WriteShortRectCompressedNoPal(CellByteWriter& out, uint8_t x, uint8_t y,
                                                     const PaletteCell& cell) {
    WriteShortPaletteCell(out, kGroupRectCompressedNoPal, x, y, cell, false);
}

void CellStreamWriter::WriteOp3(CellByteWriter& out, uint8_t group, uint8_t x, uint8_t y, const PaletteCell& cell,
                                bool with_palette) {
    CheckCell(cell, with_palette);
    const uint8_t flags = coordinate_flags(position_, x, y);
    const uint8_t code = bits_code_for_colours(cell.count);
    // Group 6 has no room for n: its field stays 0 (a set bit 11 would mean a cache reference).
    const unsigned field = with_palette ? cell.count - 1 : 0;
    out.U16(short_header(group, field, uint8_t(flags | code)));
    WriteCoordinates(out, flags, x, y);
    if (with_palette) out.Bytes(cell.colours);
    // The width comes from the code just sent, not from the count, because the code is what the
    // header tells the decoder.
    pack_indices(cell.indices, index_bits_for_code(code, pack_3bit_), out);
    position_.Cell(x, y);
}

void CellStreamWriter::WriteOp3Cell(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell) {
    WriteOp3(out, kGroupOp3CellCompressed, x, y, cell, true);
}

void CellStreamWriter::WriteOp3CellNoPal(CellByteWriter& out, uint8_t x, uint8_t y, const PaletteCell& cell) {
    WriteOp3(out, kGroupOp3CellCompressedNoPal, x, y, cell, false);
}

void CellStreamWriter::WriteHueCell(CellByteWriter& out, uint8_t x, uint8_t y,
                                    std::span<const uint8_t, kHueBytes> hue) {
    // The fixed header already holds both coordinate flags and a field of 18, for two coordinates
    // and 16 hue bytes. Both coordinates are therefore written whatever the position is.
    out.U16(kHeaderHueCell);
    out.U8(x);
    out.U8(y);
    out.Bytes(hue);
}

void CellStreamWriter::WriteYuvCell(CellByteWriter& out, uint8_t x, uint8_t y,
                                    std::span<const uint8_t, kYuvCellBytes> yuv, bool pack_bits) {
    // Room for the worst case of PackBits over 96 bytes, so the limit decides, not the buffer.
    std::array<uint8_t, kYuvCellBytes + kYuvCellBytes / 64 + 2> packed;
    size_t packed_length = 0;
    if (pack_bits) {
        CellByteWriter packer(packed);
        packbits_encode(yuv, packer);
        packed_length = packer.Position();
    }
    // A result of 89 bytes is sent packed, one of 90 falls back to the raw 96 bytes.
    const bool compressed = pack_bits && packed_length <= kYuvPackBitsLimit;
    const uint8_t flags = coordinate_flags(position_, x, y);
    out.U16(uint16_t(kHeaderYuvCell | flags | (compressed ? kYuvFlagPackBits : 0)));
    WriteCoordinates(out, flags, x, y);
    if (compressed) {
        // Only the packed form needs a length byte, as the raw form has a fixed size; the flag in
        // the header tells them apart.
        out.U8(uint8_t(packed_length));
        out.Bytes(std::span(packed).first(packed_length));
    } else {
        out.Bytes(yuv);
    }
    position_.Cell(x, y);
}

void write_jpeg_cells_block(CellByteWriter& out, bool padding, std::span<const uint8_t> body) {
    out.U16(kHeaderJpegCells);
    if (padding) out.U16(0);
    // The body starts with its own picture length, so its size is already the m of the block
    // layout.
    out.U32(uint32_t(body.size()));
    out.Bytes(body);
}

void write_jpeg_cells(CellByteWriter& out, bool padding, std::span<const uint8_t> picture,
                      std::span<const JpegCellEntry> entries) {
    out.U16(kHeaderJpegCells);
    if (padding) out.U16(0);
    // The 4 counts the picture length word that follows. A picture of 1000 bytes with 3 entries
    // gives 4 + 1000 + 12 = 1016.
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
