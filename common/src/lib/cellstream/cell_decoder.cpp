/*
 * Applies the messages of one cell stream to a screen, a palette and a cursor held in memory.
 * DecodeMessage walks a packet record by record, a dispatcher for long or short records picks the
 * handler, and the handler checks the fields and writes the pixels. A handler refuses by throwing,
 * and DecodeMessage turns that into a result. Cells may leave out their coordinates or palette and
 * rely on the last cell position and the last palette, so one decoder must see the messages in
 * order. A desktop mode has to come before any cell or copy.
 */
#include "cellstream/cell_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "byteorder/little_endian.h"
#include "cellstream/cell_codecs.h"

namespace {

constexpr unsigned kMaxGridCells = 256;  // cell coordinates travel as single bytes
constexpr size_t kMaxCodedCellBytes = kMaxCellBytes;

[[noreturn]] void refuse(CellStreamFault fault, const std::string& text) { throw CellStreamError(fault, text); }

void expect_length(uint16_t header, uint16_t expected, const char* record) {
    if (header != expected)
        refuse(CellStreamFault::kBadLength, std::string(record) + " record with length " + std::to_string(header) +
                                                ", expected " + std::to_string(expected));
}

void expect_no_flags(uint8_t flags, const char* record) {
    if (flags != 0)
        refuse(CellStreamFault::kBadValue, std::string(record) + " record with op flags " + std::to_string(flags));
}

// Gives the width code a header must carry, whatever pack_3bit_ says: 6 colours have code 3 even
// when PaletteCell then reads their indices as 4 bits.
unsigned colours_bits_code(unsigned colours) {
    return colours <= 1 ? 0 : colours == 2 ? 1 : colours <= 4 ? 2 : colours <= 8 ? 3 : 4;
}

}  // namespace

CellDecoder::CellDecoder(const EncoderSwitches& caps)
    : cell_size_(caps.cell_size),
      rgb565_mode_(caps.rgb565_mode),
      pack_3bit_(caps.pack_3bit),
      jpeg_padding_(caps.jpeg_padding) {
    // Testing at 3 bytes per pixel, the widest depth, means the fixed arrays in PaletteCell hold a
    // cell of any accepted size. Zero is refused because SetDesktopMode divides by the cell size.
    if (cell_size_ == 0 || size_t(cell_size_) * cell_size_ * 3 > kMaxCodedCellBytes)
        throw CellStreamError(CellStreamFault::kBadValue, "cell size " + std::to_string(cell_size_));
}

CellDecodeResult CellDecoder::DecodeMessage(std::span<const uint8_t> message) {
    CellByteReader in(message);
    size_t record_start = 0;
    try {
        // The size test comes first because the load needs two bytes. A JPEG cells block is
        // recognised only here, at the start of a message; the same header later in a packet is
        // refused.
        if (message.size() >= 2 && byteorder::load_le16(message.data()) == kHeaderJpegCells) {
            DecodeJpegCells(in);
            return {};
        }
        // An empty message has no records and succeeds.
        while (!in.AtEnd()) {
            // Kept so that a refusal reports where the record's header begins, not where reading
            // stopped.
            record_start = in.Position();
            const uint16_t header = in.U16();
            if (header & kShortFormBit) {
                DecodeShortRecord(header, in);
            } else {
                // A long header counts the bytes after itself, op word included. The sub-reader
                // confines the handler to them, so a wrong length cannot eat into the next record.
                CellByteReader record = in.Sub(header);
                DecodeLongRecord(header, record);
                if (!record.AtEnd())
                    refuse(CellStreamFault::kBadLength,
                           std::to_string(record.Remaining()) + " bytes left over in a long record");
            }
        }
    } catch (const CellStreamError& e) {
        // Only stream faults become a result; other exceptions, such as a failed allocation, pass
        // on to the caller.
        return {false, e.Fault(), record_start, e.what()};
    }
    return {};
}

void CellDecoder::RequireMode(const char* record) const {
    if (!frame_.HasMode())
        refuse(CellStreamFault::kNoMode, std::string(record) + " record before any desktop mode record");
}

// The coded depth and the frame depth differ on an RGB565 screen: 2 bytes per pixel in the stream,
// 3 in the frame.
unsigned CellDecoder::CodingDepth() const { return Rgb565Screen() ? 2 : frame_.bytes_per_pixel; }

// Reads x before y, as they lie in the record, and takes a missing one from last_cell_. It does
// not change last_cell_: the callers do that after the cell is stored, so a refused cell does not
// shift the positions implied later.
std::pair<unsigned, unsigned> CellDecoder::CellCoordinates(uint8_t flags, CellByteReader& in) const {
    int x = 0, y = 0;
    if (flags & kFlagX)
        x = in.U8();
    else if (last_cell_.set)
        x = int(last_cell_.ImpliedX());
    else
        refuse(CellStreamFault::kPositionUnset, "cell without x while the last cell position is unset");
    if (flags & kFlagY)
        y = in.U8();
    else if (last_cell_.set)
        y = int(last_cell_.ImpliedY());
    else
        refuse(CellStreamFault::kPositionUnset, "cell without y while the last cell position is unset");
    // Tested for sent and implied coordinates alike. With 80 columns, x = 79 passes and x = 80 is
    // refused.
    if (x >= int(frame_.columns) || y >= int(frame_.rows))
        refuse(CellStreamFault::kOutOfGrid, "cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                                ") outside the grid of " + std::to_string(frame_.columns) + " x " +
                                                std::to_string(frame_.rows));
    return {unsigned(x), unsigned(y)};
}

// The span points into frame_.pixels and holds only until SetDesktopMode reassigns that buffer.
// Callers have checked x and y against the grid.
std::span<uint8_t> CellDecoder::CellRow(unsigned x, unsigned y, unsigned row) {
    const size_t row_bytes = size_t(cell_size_) * frame_.bytes_per_pixel;
    // With 8-pixel cells, 24 bits and 80 columns the pitch is 1920, so row 3 of cell (2, 1) starts
    // at (8 + 3) * 1920 + 2 * 24 = 21168.
    return std::span(frame_.pixels).subspan((size_t(y) * cell_size_ + row) * frame_.pitch + x * row_bytes, row_bytes);
}

void CellDecoder::PutCodedCell(unsigned x, unsigned y, std::span<const uint8_t> coded) {
    const unsigned n = cell_size_;
    for (unsigned r = 0; r < n; ++r) {
        std::span<uint8_t> row = CellRow(x, y, r);
        if (Rgb565Screen()) {
            for (unsigned c = 0; c < n; ++c) {
                const size_t at = (size_t(r) * n + c) * 2;
                const unsigned v = byteorder::load_le16(&coded[at]);
                // Each part moves to the top of its byte and leaves the low bits zero for a later
                // hue record: 0x1234 becomes 0xA0, 0x44, 0x10.
                row[c * 3 + 0] = uint8_t((v & 0x1F) << 3);
                row[c * 3 + 1] = uint8_t(((v >> 5) & 0x3F) << 2);
                row[c * 3 + 2] = uint8_t((v >> 11) << 3);
            }
        } else {
            const auto src = coded.subspan(size_t(r) * row.size(), row.size());
            std::copy(src.begin(), src.end(), row.begin());
        }
    }
}

// Only records of fixed size compare the header with a constant. The cell records vary, so they
// rely on their own checks and on DecodeMessage refusing leftover bytes.
void CellDecoder::DecodeLongRecord(uint16_t header, CellByteReader& record) {
    const uint16_t op_word = record.U16();
    const uint8_t op = op_word >> 8, flags = op_word & 0xFF;
    switch (op) {
    case kOpCursorPos:
        expect_length(header, kCursorPosH, "CURSOR_POS");
        expect_no_flags(flags, "CURSOR_POS");
        cursor_.x = record.U16();
        cursor_.y = record.U16();
        cursor_.position_known = true;
        return;
    case kOpCursorShape: {
        expect_length(header, kCursorShapeH, "CURSOR_SHAPE");
        expect_no_flags(flags, "CURSOR_SHAPE");
        if (record.U32() != kCursorShapeWord0 || record.U32() != kCursorShapeWord1)
            refuse(CellStreamFault::kBadValue, "CURSOR_SHAPE record with unexpected leading words");
        // y comes before x in this record, the reverse of CURSOR_POS.
        cursor_.shape_y = record.U16();
        cursor_.shape_x = record.U16();
        cursor_.hotspot_x = record.U16();
        cursor_.hotspot_y = record.U16();
        auto a = record.Take(kCursorMaskBytes), b = record.Take(kCursorMaskBytes);
        std::copy(a.begin(), a.end(), cursor_.mask_a.begin());
        std::copy(b.begin(), b.end(), cursor_.mask_b.begin());
        cursor_.shape_known = true;
        return;
    }
    case kOpPalette:
        expect_length(header, kPaletteH, "PALETTE");
        expect_no_flags(flags, "PALETTE");
        for (uint16_t& colour : palette_colours_) {
            colour = record.U16();
            if (colour & 0x8000) refuse(CellStreamFault::kBadValue, "PALETTE colour with bit 15 set");
        }
        return;
    case kOpRect:
        if ((flags & ~(kFlagCellRecord | kFlagCoordinates)) != 0 || !(flags & kFlagCellRecord))
            refuse(CellStreamFault::kBadValue, "RECT record with op flags " + std::to_string(flags));
        RawCell(flags, record);
        return;
    case kOpRectCompressed: {
        if ((flags & 0x40) != 0 || !(flags & kFlagCellRecord))
            refuse(CellStreamFault::kBadValue, "RECT_COMPRESSED record with op flags " + std::to_string(flags));
        // The count travels as n - 1, so 0 means one colour. With n known, PaletteCell works out
        // the index width itself and ignores the 0 given for it.
        const unsigned n = (flags & kFlagColourCountMask) + 1u;
        PaletteCell(flags, {n, 0, true}, record);
        return;
    }
    case kOpRep:
        expect_length(header, kRepH, "REP");
        expect_no_flags(flags, "REP");
        Repeat(record.U8());
        return;
    case kOpDesktopMode: {
        expect_length(header, kDesktopModeH, "DESKTOP_MODE");
        expect_no_flags(flags, "DESKTOP_MODE");
        // Separate initialisers are evaluated in order, so width is read before height; as
        // arguments of one call, the reads would have no fixed order.
        const uint16_t width = record.U16(), height = record.U16();
        SetDesktopMode(width, height, record.U16());
        return;
    }
    case kOpSCopyRect:
        expect_length(header, kSCopyRectH, "SCOPYRECT");
        expect_no_flags(flags, "SCOPYRECT");
        CopyRect(record);
        return;
    case kOpSRect:
    case kOpText:
    case kOpExpanded:
    case kOpDesktopSize:
    case kOpRectLost:
    case kOpRect8x8FromCache:
    case kOpRect8x8FromCache2: refuse(CellStreamFault::kReservedCode, "reserved op code " + std::to_string(op));
    default: refuse(CellStreamFault::kUnknownCode, "unknown op code " + std::to_string(op));
    }
}

// Here in is the rest of the packet. Only the RECT_COMPRESSED groups state a length and get a
// sub-reader; the other accepted forms must take exactly their own bytes, because the next header
// follows at once.
void CellDecoder::DecodeShortRecord(uint16_t header, CellByteReader& in) {
    const unsigned group = (header >> kShortGroupShift) & 7;
    const unsigned field = (header >> kShortFieldShift) & kShortFieldMax;
    const uint8_t flags = header & kShortFlagsMask;
    const unsigned low = flags & kFlagColourCountMask;
    switch (group) {
    case kGroupRectCompressed:
    case kGroupRectCompressedNoPal: {
        CellByteReader record = in.Sub(field);
        PaletteCell(flags, {low + 1, 0, group == kGroupRectCompressed}, record);
        if (!record.AtEnd()) refuse(CellStreamFault::kBadLength, "short palette cell longer than its content");
        return;
    }
    case kGroupRep:
        // The whole header is compared, so stray bits in the field or flags are refused too.
        if (header != kHeaderShortRep) refuse(CellStreamFault::kBadValue, "short REP header " + std::to_string(header));
        Repeat(in.U8());
        return;
    case kGroupRect8x8FromCache: refuse(CellStreamFault::kReservedCode, "cache reference (short group 3)");
    case kGroupHueCell:
        if (header != kHeaderHueCell) refuse(CellStreamFault::kBadValue, "HUE_CELL header " + std::to_string(header));
        HueCell(in);
        return;
    case kGroupOp3CellCompressed:
        // This form sends the colour count and the width code, and the two must agree: field 5
        // means 6 colours, which needs code 3.
        if (field >= kMaxPaletteColours || low > 4 || colours_bits_code(field + 1) != low)
            refuse(CellStreamFault::kBadValue, "OP3_CELL_COMPRESSED with " + std::to_string(field + 1) +
                                                   " colours and bits code " + std::to_string(low));
        PaletteCell(flags, {field + 1, 0, true}, in);
        return;
    case kGroupOp3CellCompressedNoPal:
        if (header & kNoPalCacheBit) refuse(CellStreamFault::kReservedCode, "12-bit cache reference (short group 6)");
        if (field != 0 || low > 4)
            refuse(CellStreamFault::kBadValue, "OP3_CELL_COMPRESSED_NOPAL header " + std::to_string(header));
        // No colour count is sent, only the width code, so colours is 0 and PaletteCell checks
        // indices against the remembered palette. Code 3 means 3-bit indices only when pack_3bit_
        // is set, otherwise 4-bit ones.
        PaletteCell(flags, {0, low == 3 && !pack_3bit_ ? 4u : low == 4 ? 4u : low, false}, in);
        return;
    case kGroupYuvOrJpeg:
        if (field == kYuvFieldCell) {
            if (flags & ~(kFlagCoordinates | kYuvFlagPackBits))
                refuse(CellStreamFault::kBadValue, "YUV_CELL flags " + std::to_string(flags));
            YuvCell(flags, in);
            return;
        }
        if (header == kHeaderJpegCells) refuse(CellStreamFault::kBadValue, "JPEG cells block inside a packet");
        refuse(CellStreamFault::kUnknownCode, "short group 7 field " + std::to_string(field));
    }
}

void CellDecoder::SetDesktopMode(uint16_t width, uint16_t height, uint16_t bits_per_pixel) {
    if (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 24)
        refuse(CellStreamFault::kBadValue, "desktop mode of " + std::to_string(bits_per_pixel) + " bits per pixel");
    // Rounds up to whole cells: a width of 1366 with 8-pixel cells gives 171 columns, which cover
    // 1368 pixels.
    const unsigned columns = (width + cell_size_ - 1) / cell_size_, rows = (height + cell_size_ - 1) / cell_size_;
    if (width == 0 || height == 0 || columns > kMaxGridCells || rows > kMaxGridCells)
        refuse(CellStreamFault::kOutOfGrid,
               "desktop mode " + std::to_string(width) + " x " + std::to_string(height) + " does not fit the grid");
    // Nothing is stored until every check has passed, so a refused mode leaves the previous screen
    // in place.
    frame_.width = width;
    frame_.height = height;
    frame_.bits_per_pixel = bits_per_pixel;
    frame_.bytes_per_pixel = bits_per_pixel / 8;
    frame_.cell_size = cell_size_;
    frame_.columns = columns;
    frame_.rows = rows;
    // Counts whole cells, not the stated width: 171 columns of 8 pixels at 24 bits give 4104
    // bytes.
    frame_.pitch = size_t(columns) * cell_size_ * frame_.bytes_per_pixel;
    frame_.pixels.assign(frame_.pitch * rows * cell_size_, 0);
    // A new mode blanks the screen, so no cell is left to imply a position from or to repeat. The
    // remembered palette goes too, because its bytes are laid out for the old depth. The cursor
    // and palette_colours_ are kept.
    last_cell_.Unset();
    last_palette_count_ = 0;
}

// Leaves last_cell_ alone, so a cell after the copy still implies its position from the last cell
// before it.
void CellDecoder::CopyRect(CellByteReader& in) {
    RequireMode("SCOPYRECT");
    const unsigned sx = in.U16(), sy = in.U16(), x0 = in.U16(), y0 = in.U16(), x1 = in.U16(), y1 = in.U16();
    const unsigned frame_width = frame_.columns * cell_size_, frame_height = frame_.rows * cell_size_;
    // x1 and y1 are exclusive, and an empty rectangle is allowed and moves nothing. The order
    // tests come first because the unsigned differences after them would wrap. The limit is the
    // whole-cell area, so a copy may reach into the padding beyond the stated width.
    if (x1 < x0 || y1 < y0 || x1 > frame_width || y1 > frame_height || sx + (x1 - x0) > frame_width ||
        sy + (y1 - y0) > frame_height)
        refuse(CellStreamFault::kOutOfGrid, "SCOPYRECT outside the screen");
    const size_t row_bytes = size_t(x1 - x0) * frame_.bytes_per_pixel;
    const unsigned h = y1 - y0;
    auto move_row = [&](unsigned r) {
        uint8_t* base = frame_.pixels.data();
        // When y0 equals sy, source and destination can overlap within a row, which memmove allows
        // and memcpy does not.
        std::memmove(base + (y0 + r) * frame_.pitch + size_t(x0) * frame_.bytes_per_pixel,
                     base + (sy + r) * frame_.pitch + size_t(sx) * frame_.bytes_per_pixel, row_bytes);
    };
    // Overlapping rows moving down are taken from the bottom, so none is overwritten before it moves.
    if (y0 > sy)
        for (unsigned r = h; r-- > 0;) move_row(r);
    else
        for (unsigned r = 0; r < h; ++r) move_row(r);
}

void CellDecoder::Repeat(unsigned count) {
    RequireMode("REP");
    if (!last_cell_.set) refuse(CellStreamFault::kPositionUnset, "REP record without a cell before it");
    if (count == 0) refuse(CellStreamFault::kBadValue, "REP record with count 0");
    // The last copy lands at x + count, which must still be a column: from x = 77 of 80, count 2
    // ends at 79 and count 3 is refused.
    if (last_cell_.x + count >= frame_.columns)
        refuse(CellStreamFault::kOutOfGrid, "REP record runs past the end of row " + std::to_string(last_cell_.y));
    for (unsigned k = 1; k <= count; ++k)
        for (unsigned r = 0; r < cell_size_; ++r) {
            // The source is read from the frame, so a hue record or copy that changed the cell
            // since it was drawn is repeated with it.
            auto from = CellRow(last_cell_.x, last_cell_.y, r);
            auto to = CellRow(last_cell_.x + k, last_cell_.y, r);
            std::copy(from.begin(), from.end(), to.begin());
        }
    last_cell_.MoveOn(count);
}

void CellDecoder::RawCell(uint8_t flags, CellByteReader& in) {
    RequireMode("RECT");
    const auto [x, y] = CellCoordinates(flags, in);
    // In RGB565 mode the cell still takes 24-bit room; its first part is RGB565.
    const size_t pixel_bytes = size_t(cell_size_) * cell_size_ * frame_.bytes_per_pixel;
    // The coordinates are already taken, so everything left must be pixels: 192 bytes for an
    // 8-pixel cell at 24 bits. On an RGB565 screen PutCodedCell uses the first 128 and ignores the
    // rest.
    if (in.Remaining() != pixel_bytes)
        refuse(CellStreamFault::kBadLength, "RECT record with " + std::to_string(in.Remaining()) +
                                                " pixel bytes, expected " + std::to_string(pixel_bytes));
    PutCodedCell(x, y, in.Take(pixel_bytes));
    last_cell_.Cell(x, y);
}

// Reads the coordinates, then the palette if one is carried, then the indices. The cell is built
// in a local buffer and stored only when every index has been checked, so a refused cell leaves
// the frame as it was.
void CellDecoder::PaletteCell(uint8_t flags, const PaletteCellForm& form, CellByteReader& in) {
    RequireMode("palette cell");
    const auto [x, y] = CellCoordinates(flags, in);
    const unsigned depth = CodingDepth();
    const unsigned colours = form.carries_palette ? form.colours : last_palette_count_;
    if (!form.carries_palette) {
        if (last_palette_count_ == 0)
            refuse(CellStreamFault::kNoPalette, "NOPAL cell before any cell that carried a palette");
        // A reused palette may be larger than the cell's count but not smaller, or an index could
        // name a colour that was never sent.
        if (form.colours > last_palette_count_)
            refuse(CellStreamFault::kNoPalette, "NOPAL cell of " + std::to_string(form.colours) +
                                                    " colours after a palette of " +
                                                    std::to_string(last_palette_count_));
    }
    // Indices may only name colours of the cell (or, without n, of the palette it reuses).
    const unsigned limit = form.colours ? form.colours : last_palette_count_;
    // Serves only the form without a colour count. Otherwise the width follows from the count: 6
    // colours in an 8-pixel cell take 24 bytes of 3-bit indices with pack_3bit_, or 32 bytes of
    // 4-bit ones without.
    unsigned bits = form.index_bits;
    if (form.colours) {
        bits = form.colours <= 1                   ? 0
               : form.colours == 2                 ? 1
               : form.colours <= 4                 ? 2
               : (form.colours <= 8 && pack_3bit_) ? 3
                                                   : 4;
    }
    if (form.carries_palette) {
        // Colours are kept as they were sent, 2 bytes each on an RGB565 screen. They replace the
        // last palette before the indices are read, because the lookup below uses that same array.
        auto palette = in.Take(size_t(colours) * depth);
        std::copy(palette.begin(), palette.end(), last_palette_.begin());
        last_palette_count_ = colours;
    }
    const size_t pixels = size_t(cell_size_) * cell_size_;
    std::array<uint8_t, kMaxCodedCellBytes / 3 + 1> indices{};
    // Take throws when bytes are missing, so unpack_indices gets enough. A single colour has width
    // 0: no bytes are taken and every index is 0.
    unpack_indices(in.Take(unpacked_index_source_bytes(pixels, bits)), bits, std::span(indices).first(pixels));
    std::array<uint8_t, kMaxCodedCellBytes> coded{};
    for (size_t k = 0; k < pixels; ++k) {
        // The index width can express more than the cell allows: with 6 colours, a 3-bit index may
        // read 6 or 7, and both are refused.
        if (indices[k] >= limit)
            refuse(CellStreamFault::kBadValue,
                   "palette index " + std::to_string(indices[k]) + " of " + std::to_string(limit) + " colours");
        std::memcpy(&coded[k * depth], &last_palette_[size_t(indices[k]) * depth], depth);
    }
    PutCodedCell(x, y, std::span(coded).first(pixels * depth));
    last_cell_.Cell(x, y);
}

// Refines pixels already in the frame, so it must follow the cell it belongs to: PutCodedCell
// clears the low bits again. Both coordinates are always sent, and last_cell_ stays as it was, so
// a hue record does not affect implied positions or repeats.
void CellDecoder::HueCell(CellByteReader& in) {
    RequireMode("HUE_CELL");
    if (!Rgb565Screen() || cell_size_ != kFixedCellSize)
        refuse(CellStreamFault::kBadValue, "HUE_CELL outside RGB565 mode with 8-pixel cells");
    const unsigned x = in.U8(), y = in.U8();
    if (x >= frame_.columns || y >= frame_.rows)
        refuse(CellStreamFault::kOutOfGrid, "HUE_CELL for cell (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    auto hue = in.Take(kHueBytes).first<kHueBytes>();
    // The rows of a cell lie a full pitch apart in the frame, so apply_hue gets one span per row
    // and writes straight into the screen.
    std::span<uint8_t> rows[kFixedCellSize];
    for (unsigned r = 0; r < kFixedCellSize; ++r) rows[r] = CellRow(x, y, r);
    apply_hue(hue, rows);
}

void CellDecoder::YuvCell(uint8_t flags, CellByteReader& in) {
    RequireMode("YUV_CELL");
    // Tests the frame's depth, not the RGB565 switch: even in that mode, a YUV cell stores full
    // 24-bit pixels, low bits included.
    if (frame_.bits_per_pixel != 24 || cell_size_ != kFixedCellSize)
        refuse(CellStreamFault::kBadValue, "YUV_CELL outside a 24-bit screen with 8-pixel cells");
    const auto [x, y] = CellCoordinates(flags, in);
    std::array<uint8_t, kYuvCellBytes> yuv;
    if (flags & kYuvFlagPackBits) {
        const uint8_t length = in.U8();
        // The length byte bounds what the expansion may read, and the result must fill yuv
        // exactly. It is expanded into a local array, so bad data is refused before the frame
        // changes.
        if (!packbits_decode(in.Take(length), yuv))
            refuse(CellStreamFault::kBadPackBits, "YUV_CELL PackBits data does not give 96 bytes");
    } else {
        auto raw = in.Take(kYuvCellBytes);
        std::copy(raw.begin(), raw.end(), yuv.begin());
    }
    std::array<uint8_t, 8 * 8 * 3> pixels;
    yuv_cell_to_pixels(yuv, pixels);
    for (unsigned r = 0; r < kFixedCellSize; ++r) {
        auto row = CellRow(x, y, r);
        // 24 bytes are one row of 8 pixels at 3 bytes each, so row 2 starts at byte 48 of the
        // converted cell.
        std::copy_n(pixels.begin() + r * 24, 24, row.begin());
    }
    last_cell_.Cell(x, y);
}
