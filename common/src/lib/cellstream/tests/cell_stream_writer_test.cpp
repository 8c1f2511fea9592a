/*
 * Compares the writer's output with expected bytes spelled out by hand, then checks how its
 * position moves and what it refuses. Each golden case hands one write to a helper that has
 * already placed a last cell, so the coordinates in the expected bytes depend on where the new
 * cell lies from there. The long records start with a 16-bit count of the bytes after it, while
 * the short RECT_COMPRESSED forms hold their count in bits 6 to 11 of the first word. The later
 * tests drive a writer directly, since they need several calls in a row or a buffer that is too
 * small.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/cell_stream_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

// Runs one write on a fresh writer whose last cell is (2, 4) and returns only
// the bytes of that write.
Bytes written(bool pack_3bit, const std::function<void(CellStreamWriter&, CellByteWriter&)>& write) {
    CellStreamWriter writer(pack_3bit);
    std::array<uint8_t, 8192> buffer{};
    CellByteWriter setup(buffer);
    const std::array<uint8_t, 1> pixel{0};
    // This RECT is there only to set the last cell; its bytes are dropped, because out starts
    // again at the front of the same buffer.
    writer.WriteRect(setup, 2, 4, pixel);
    CellByteWriter out(buffer);
    write(writer, out);
    return Bytes(out.Written().begin(), out.Written().end());
}

// The write is stored as a function so that the table can mix calls with different arguments;
// expected covers the whole record, header included.
struct GoldenCase {
    const char* name;
    std::function<void(CellStreamWriter&, CellByteWriter&)> write;
    Bytes expected;
};

const std::array<uint8_t, 2> kOneColour16{0x34, 0x12};
// With one colour each pixel has index 0 and the index width is 0 bits, so none of these 64
// entries reaches the output.
const std::array<uint8_t, 64> kZeroIndices{};

// Leaves the tail at index 0, so that only the first packed bytes of a case need working out by
// hand; first must not be longer than count.
std::vector<uint8_t> indices_of(std::initializer_list<uint8_t> first, size_t count) {
    std::vector<uint8_t> all(count, 0);
    std::copy(first.begin(), first.end(), all.begin());
    return all;
}

TEST(CellStreamWriterTest, GoldenBytesOfEveryRecordForm) {
    // Counts upwards while the second mask is constant, so swapped masks or a shifted copy would
    // show.
    static const std::array<uint8_t, 128> mask_a = [] {
        std::array<uint8_t, 128> m{};
        std::iota(m.begin(), m.end(), 0);
        return m;
    }();
    static const std::array<uint8_t, 128> mask_b = [] {
        std::array<uint8_t, 128> m{};
        m.fill(0xA5);
        return m;
    }();
    static const std::array<uint32_t, 256> palette = [] {
        std::array<uint32_t, 256> p{};
        // Each colour part keeps its top five bits: 0xFF gives 31, 0x80 gives 16 and 0x40 gives 8,
        // so the entry is 31 + 16 * 32 + 8 * 1024 = 0x221F, stored as 1F 22.
        p[0] = 0x00FF8040;
        p[1] = 0xFF070707;  // low three bits drop out
        return p;
    }();
    // At two bits each, 0, 1, 2, 3 pack to 0xE4 and 3, 2, 1, 0 to 0x1B, with the first pixel in
    // the lowest bits.
    static const std::vector<uint8_t> four_colour_indices = indices_of({0, 1, 2, 3, 3, 2, 1, 0}, 64);
    // The ones at pixels 0, 2 and 3 add up to 1 + 4 + 8 = 0x0D, and the one at pixel 8 opens the
    // second byte as 0x01.
    static const std::vector<uint8_t> two_colour_indices = indices_of({1, 0, 1, 1, 0, 0, 0, 0, 1}, 64);
    // Fifteen colours of two bytes each; the first 12 bytes also serve as the six colours of the
    // 3-bit case.
    static const std::array<uint8_t, 30> fifteen_colours = [] {
        std::array<uint8_t, 30> c{};
        std::iota(c.begin(), c.end(), 0x40);
        return c;
    }();
    static const std::array<uint8_t, 28> fourteen_colours = [] {
        std::array<uint8_t, 28> c{};
        std::iota(c.begin(), c.end(), 0x40);
        return c;
    }();
    static const std::array<uint8_t, 16> hue = [] {
        std::array<uint8_t, 16> h{};
        std::iota(h.begin(), h.end(), 0xE0);
        return h;
    }();
    // Two runs, of 64 and 32 bytes, pack to four bytes: 1 - 64 is 0xC1 and 1 - 32 is 0xE1, each
    // followed by its value.
    static const std::array<uint8_t, 96> flat_yuv = [] {
        std::array<uint8_t, 96> y{};
        std::fill(y.begin(), y.begin() + 64, 0x10);
        std::fill(y.begin() + 64, y.end(), 0x80);
        return y;
    }();
    // This cell and the next sit on either side of the size limit: 89 packed bytes are still sent
    // packed, 90 are not. The rising values after the run contain no repeats, so they stay one
    // literal item.
    static const std::array<uint8_t, 96> yuv_packing_89 = [] {  // a run of 10, then 86 literal bytes: 2 + 87
        std::array<uint8_t, 96> y{};
        std::fill(y.begin(), y.begin() + 10, 0xEE);
        std::iota(y.begin() + 10, y.end(), 0);
        return y;
    }();
    static const std::array<uint8_t, 96> yuv_packing_90 = [] {  // a run of 9, then 87 literal bytes: 2 + 88
        std::array<uint8_t, 96> y{};
        std::fill(y.begin(), y.begin() + 9, 0xEE);
        std::iota(y.begin() + 9, y.end(), 0);
        return y;
    }();
    // The literal tails of the two cells above, used again to build the expected bytes.
    Bytes literal86(86), literal87(87);
    std::iota(literal86.begin(), literal86.end(), 0);
    std::iota(literal87.begin(), literal87.end(), 0);
    // Only a few marker bytes and not a decodable picture, which is enough here because the writer
    // is expected to copy them unchanged.
    const std::array<uint8_t, 5> picture{0xFF, 0xD8, 0x01, 0xFF, 0xD9};
    // The first entry is the list header with the screen in whole cells, 1366 / 8 = 170 and 768 /
    // 8 = 96. With 4 bytes of picture length, 5 of picture and 12 of entries the block length is
    // 21.
    const std::array<JpegCellEntry, 3> entries{{{1, 1, 170, 96}, {2, 3, 5, 2}, {2, 1, 9, 2}}};

    const GoldenCase cases[] = {
        {"CURSOR_POS", [](auto& w, auto& o) { w.WriteCursorPos(o, 0x1234, 0x56); },
         {0x06, 0x00, 0x00, 0x01, 0x34, 0x12, 0x56, 0x00}},
        {"CURSOR_SHAPE: y before x, then hotspot x and y",
         [&](auto& w, auto& o) { w.WriteCursorShape(o, {0x0102, 0x0304, 0x05, 0x06, mask_a, mask_b}); },
         concat({{0x12, 0x01, 0x00, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x06, 0x00},
                 Bytes(mask_a.begin(), mask_a.end()), Bytes(mask_b.begin(), mask_b.end())})},
        {"PALETTE: bits 16-23 low, bits 0-7 high", [&](auto& w, auto& o) { w.WritePalette(o, palette); },
         concat({{0x02, 0x02, 0x00, 0x03, 0x1F, 0x22, 0x00, 0x00}, filled(508, 0)})},
        {"DESKTOP_MODE", [](auto& w, auto& o) { w.WriteDesktopMode(o, 1366, 768, 24); },
         {0x08, 0x00, 0x00, 0x09, 0x56, 0x05, 0x00, 0x03, 0x18, 0x00}},
        {"SCOPYRECT", [](auto& w, auto& o) { w.WriteCopyRect(o, 1, 2, 3, 4, 5, 6); },
         {0x0E, 0x00, 0x00, 0x0C, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}},
        {"REP long form of one cell is 5 bytes", [](auto& w, auto& o) { w.WriteRepeat(o, 1, false); },
         {0x03, 0x00, 0x00, 0x08, 0x01}},
        {"REP short form is 3 bytes", [](auto& w, auto& o) { w.WriteRepeat(o, 7, true); }, {0x40, 0xA0, 0x07}},
        {"RECT with both coordinates",
         [](auto& w, auto& o) {
             // The count of 8 is two bytes for the rest of the header, two for the coordinates and
             // four for the pixels.
             const std::array<uint8_t, 4> px{9, 8, 7, 6};
             w.WriteRect(o, 0, 0, px);
         },
         {0x08, 0x00, 0xB0, 0x04, 0x00, 0x00, 9, 8, 7, 6}},
        {"RECT right of the last cell carries no coordinates",
         [](auto& w, auto& o) {
             // The last cell is (2, 4), so (3, 4) is the place a reader assumes by itself; the
             // flag byte is 0x80 and the pixels follow at once.
             const std::array<uint8_t, 2> px{9, 8};
             w.WriteRect(o, 3, 4, px);
         },
         {0x04, 0x00, 0x80, 0x04, 9, 8}},
        {"RECT at the start of the next row carries both",
         [](auto& w, auto& o) {
             // A new row is not taken as a continuation, not even at its first cell, so the flag
             // byte is 0xB0 and both coordinates follow.
             const std::array<uint8_t, 1> px{9};
             w.WriteRect(o, 0, 5, px);
         },
         {0x05, 0x00, 0xB0, 0x04, 0x00, 0x05, 9}},
        {"RECT in the same row further right carries x only",
         [](auto& w, auto& o) {
             // The row is unchanged but cells are skipped, so the flag byte is 0x90 and only x = 6
             // is sent.
             const std::array<uint8_t, 1> px{9};
             w.WriteRect(o, 6, 4, px);
         },
         {0x04, 0x00, 0x90, 0x04, 0x06, 9}},
        {"long RECT_COMPRESSED of one colour: H = 2 + c + b",
         [](auto& w, auto& o) { w.WriteRectCompressed(o, 7, 1, {1, kOneColour16, kZeroIndices}); },
         {0x06, 0x00, 0xB0, 0x05, 0x07, 0x01, 0x34, 0x12}},
        {"long RECT_COMPRESSED of four 8-bit colours, 2-bit indices",
         [](auto& w, auto& o) {
             // One byte per colour here, so the count is 2 + 4 colour bytes + 16 index bytes = 22,
             // or 0x16; the low digit of 0x83 is the colour count less one.
             const std::array<uint8_t, 4> colours{10, 11, 12, 13};
             w.WriteRectCompressed(o, 3, 4, {4, colours, four_colour_indices});
         },
         concat({{0x16, 0x00, 0x83, 0x05, 10, 11, 12, 13, 0xE4, 0x1B}, filled(14, 0)})},
        {"short RECT_COMPRESSED of one 16-bit colour without coordinates",
         [](auto& w, auto& o) { w.WriteShortRectCompressed(o, 3, 4, {1, kOneColour16, kZeroIndices}); },
         {0x80, 0x80, 0x34, 0x12}},
        {"short RECT_COMPRESSED of 14 colours with coordinates: field 62",
         [&](auto& w, auto& o) {
             // Two coordinates, 28 colour bytes and 32 index bytes make 62, one below what six
             // bits can hold. The indices run from 0 to 13 and start over, so the packed bytes
             // repeat after seven.
             std::vector<uint8_t> idx(64);
             for (size_t k = 0; k < 64; ++k)
                 idx[k] = uint8_t(k % 14);
             w.WriteShortRectCompressed(o, 0, 0, {14, fourteen_colours, idx});
         },
         concat({{0xBD, 0x8F, 0x00, 0x00}, Bytes(fourteen_colours.begin(), fourteen_colours.end()),
                 {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x10, 0x32,
                  0x54, 0x76, 0x98, 0xBA, 0xDC, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0x10, 0x32, 0x54, 0x76}})},
        {"RECT_COMPRESSED_NOPAL of two colours, 1-bit indices",
         [](auto& w, auto& o) { w.WriteShortRectCompressedNoPal(o, 3, 4, {2, {}, two_colour_indices}); },
         concat({{0x01, 0x92, 0x0D, 0x01}, filled(6, 0)})},
        {"OP3_CELL_COMPRESSED of 15 colours with coordinates",
         [&](auto& w, auto& o) {
             // Index 14 in both halves of a byte gives 0xEE, 32 times. The first byte ends in 4,
             // the bits code for 15 colours, and bits 6 to 11 of the first word hold 14, the
             // colour count less one, where the short form has its byte count.
             std::vector<uint8_t> idx(64, 14);
             w.WriteOp3Cell(o, 9, 9, {15, fifteen_colours, idx});
         },
         concat({{0xB4, 0xD3, 0x09, 0x09}, Bytes(fifteen_colours.begin(), fifteen_colours.end()), filled(32, 0xEE)})},
        {"OP3_CELL_COMPRESSED of 6 colours with 3-bit packing",
         [&](auto& w, auto& o) {
             // Pixels 0 and 1 share the first byte, 5 + 1 * 8 = 0x0D, while pixel 7 fills bits 21
             // to 23 of the group and makes its third byte 0xA0. All 64 pixels take 24 bytes.
             std::vector<uint8_t> idx(64, 0);
             idx[0] = 5;
             idx[1] = 1;
             idx[7] = 7 & 5;
             w.WriteOp3Cell(o, 3, 4, {6, std::span(fifteen_colours).first(12), idx});
         },
         concat({{0x43, 0xD1}, Bytes(fifteen_colours.begin(), fifteen_colours.begin() + 12),
                 {0x0D, 0x00, 0xA0}, filled(21, 0)}),
         },
        {"OP3_CELL_COMPRESSED_NOPAL of 3 colours",
         [&](auto& w, auto& o) { w.WriteOp3CellNoPal(o, 3, 4, {3, {}, four_colour_indices}); },
         concat({{0x02, 0xE0, 0xE4, 0x1B}, filled(14, 0)})},
        {"HUE_CELL always carries both coordinates", [&](auto& w, auto& o) { w.WriteHueCell(o, 3, 4, hue); },
         concat({{0xB0, 0xC4, 0x03, 0x04}, Bytes(hue.begin(), hue.end())})},
        {"YUV_CELL uncompressed without PackBits", [&](auto& w, auto& o) { w.WriteYuvCell(o, 3, 4, flat_yuv, false); },
         concat({{0x40, 0xF0}, Bytes(flat_yuv.begin(), flat_yuv.end())})},
        {"YUV_CELL with PackBits", [&](auto& w, auto& o) { w.WriteYuvCell(o, 0, 0, flat_yuv, true); },
         {0x71, 0xF0, 0x00, 0x00, 0x04, 0xC1, 0x10, 0xE1, 0x80}},
        {"YUV_CELL whose PackBits form is 89 bytes is compressed",
         [&](auto& w, auto& o) { w.WriteYuvCell(o, 3, 4, yuv_packing_89, true); },
         concat({{0x41, 0xF0, 89, 0xF7, 0xEE, 85}, literal86})},
        {"YUV_CELL whose PackBits form would be 90 bytes goes uncompressed",
         [&](auto& w, auto& o) { w.WriteYuvCell(o, 3, 4, yuv_packing_90, true); },
         concat({{0x40, 0xF0}, filled(9, 0xEE), literal87})},
        {"JPEG_CELLS without padding",
         [&](auto&, auto& o) { write_jpeg_cells(o, false, picture, entries); },
         {0xC1, 0xF0, 21, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xD8, 0x01, 0xFF, 0xD9, 1, 1, 170, 96, 2, 3, 5, 2, 2, 1, 9, 2}},
        {"JPEG_CELLS with the two padding bytes of feature bit 15",
         [&](auto&, auto& o) {
             // The length field counts the three body bytes alone; the two padding bytes stand
             // before it and are left out.
             const std::array<uint8_t, 3> body{7, 8, 9};
             write_jpeg_cells_block(o, true, body);
         },
         {0xC1, 0xF0, 0, 0, 3, 0, 0, 0, 7, 8, 9}},
    };
    // The writers here have 3-bit packing on, which changes only the six-colour case, as the other
    // colour counts lie outside 5 to 8. A mismatch prints the case name and lets the rest run.
    for (const GoldenCase& c : cases) EXPECT_EQ(written(true, c.write), c.expected) << c.name;
}

TEST(CellStreamWriterTest, DesktopModeUnsetsThePositionAndRepeatsMoveIt) {
    CellStreamWriter w(false);
    std::array<uint8_t, 256> buffer{};
    CellByteWriter out(buffer);
    const std::array<uint8_t, 1> px{1};
    w.WriteRect(out, 0, 0, px);
    // Repeating (0, 0) three times moves the last cell to (3, 0), so the RECT at (4, 0) is four
    // header bytes and one pixel.
    w.WriteRepeat(out, 3, true);
    EXPECT_EQ(w.Position().x, 3u);
    const size_t before = out.Position();
    w.WriteRect(out, 4, 0, px);  // right of the repeated run: no coordinates
    EXPECT_EQ(out.Position() - before, 5u);
    w.WriteDesktopMode(out, 64, 64, 8);
    const size_t after_mode = out.Position();
    w.WriteRect(out, 5, 0, px);  // would follow on, but the mode record unset the position
    // Byte 2 of the record is the flag byte, and 0xB0 means that both coordinates are present.
    EXPECT_EQ(out.Written()[after_mode + 2], 0xB0);
}

TEST(CellStreamWriterTest, RecordsThatDoNotFitAreRefused) {
    std::array<uint8_t, 4> small{};
    CellByteWriter out(small);
    CellStreamWriter w(false);
    // The record needs 8 bytes and the buffer has 4.
    EXPECT_THROW(w.WriteCursorPos(out, 1, 1), CellStreamError);

    // 16 colours of 24 bits do not fit the 6-bit field of a short record.
    std::array<uint8_t, 512> buffer{};
    CellByteWriter big(buffer);
    std::array<uint8_t, 48> colours{};
    std::vector<uint8_t> idx(64, 0);
    // The colours take 48 bytes and the 4-bit indices 32, so even without coordinates the count
    // would be 80, above the limit of 63.
    EXPECT_THROW(w.WriteShortRectCompressed(big, 0, 0, {16, colours, idx}), CellStreamError);
}

}  // namespace
