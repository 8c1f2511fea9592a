/*
 * Feeds the decoder broken messages and checks that each is refused with the right fault. The
 * first test goes through a table: a fresh decoder accepts the messages that set up its state,
 * then gets the one it must refuse. Those messages come from the stream writer where it can
 * produce them and from literal bytes elsewhere in the table. The second test writes one valid
 * packet with many kinds of record and decodes every shorter prefix of it, expecting success just
 * at the record boundaries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "stream_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Write = std::function<void(CellStreamWriter&, CellByteWriter&)>;

// One colour of two bytes, which fits the 16-bit modes of the table; together with all-zero
// indices it makes the smallest valid palette cell.
const std::array<uint8_t, 2> kColour{0x12, 0x34};
const std::vector<uint8_t> kZeroIndices(64, 0);

// Each call starts a new writer, so no writer state passes from one message to the next, and the
// result is copied out of the local buffer. The default for pack_3bit suits every feature word in
// the table, because its cells have at most 3 colours and such indices take the same width either
// way.
Bytes write(const Write& w, bool pack_3bit = true) {
    CellStreamWriter writer(pack_3bit);
    std::array<uint8_t, 4096> buffer{};
    CellByteWriter out(buffer);
    w(writer, out);
    return {out.Written().begin(), out.Written().end()};
}

Bytes mode(uint16_t width, uint16_t height, uint16_t bits) {
    return write([&](auto& w, auto& o) { w.WriteDesktopMode(o, width, height, bits); });
}

struct RefusalCase {
    const char* name;
    uint32_t feature_word;
    // They bring the decoder into the state the case needs, such as a mode or a palette. If one of
    // them were refused, the case would prove nothing.
    std::vector<Bytes> before;  // accepted messages
    Bytes message;              // the refused one
    CellStreamFault fault;
};

TEST(RefusalTest, MalformedMessagesAreRefusedWithTheirReason) {
    // Valid cells are columns 0 to 3 and rows 0 to 1, and several cases step just one past them,
    // such as x = 4 or y = 2.
    const Bytes mode16 = mode(32, 16, 16);  // 4 x 2 cells
    // With feature word 0x1D this mode is coded as RGB565 and hue records are legal, so the hue
    // case there fails on its row alone; with 0x1F the same kind of record is refused for the
    // mode.
    const Bytes mode24 = mode(32, 16, 24);
    // In the literal long records the first two bytes, low byte first, count everything after
    // themselves: the desktop mode case has 0x0A for 2 more header bytes and 8 of payload. The
    // truncated one claims 0x20 and ends after three. In the JPEG cells blocks the four bytes
    // after the code count the rest of the block in the same way: 14 is 4 for the picture length,
    // 2 of picture and 8 for two list entries, while the block with 9 has just 8 bytes left. Keep
    // these counts right when editing a case, or it fails for another reason.
    const RefusalCase cases[] = {
        {"a cell beyond the last column",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             w.WriteShortRectCompressed(o, 4, 0, {1, kColour, kZeroIndices});
         }),
         CellStreamFault::kOutOfGrid},
        {"a cell below the last row",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             w.WriteRectCompressed(o, 0, 2, {1, kColour, kZeroIndices});
         }),
         CellStreamFault::kOutOfGrid},
        {"a left-out x that steps off the row",
         0x1F,
         {mode16},
         {0x30, 0x81, 0x03, 0x01, 0x12, 0x34, 0x80, 0x80, 0x12, 0x34},
         CellStreamFault::kOutOfGrid},
        {"a repeat that runs past the row",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             // The cell at column 2 is valid, and the repeat of 2 would fill columns 3 and 4, of
             // which 4 is off the row.
             w.WriteShortRectCompressed(o, 2, 1, {1, kColour, kZeroIndices});
             w.WriteRepeat(o, 2, true);
         }),
         CellStreamFault::kOutOfGrid},
        {"a hue record outside the grid",
         0x1D,
         {mode24},
         write([](auto& w, auto& o) { w.WriteHueCell(o, 0, 9, std::array<uint8_t, 16>{}); }),
         CellStreamFault::kOutOfGrid},
        {"a copy from outside the screen",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) { w.WriteCopyRect(o, 20, 0, 0, 0, 16, 8); }),
         CellStreamFault::kOutOfGrid},
        {"an inverted copy",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) { w.WriteCopyRect(o, 0, 0, 8, 0, 4, 8); }),
         CellStreamFault::kOutOfGrid},
        {"a screen of more than 256 cells across", 0x1F, {}, mode(2056, 8, 16), CellStreamFault::kOutOfGrid},
        {"a palette reference before any palette",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             // The palette is left empty because this form refers to the one the decoder kept from
             // an earlier cell, and here no cell came before.
             w.WriteShortRectCompressedNoPal(o, 0, 0, {1, {}, kZeroIndices});
         }),
         CellStreamFault::kNoPalette},
        {"an op3 palette reference before any palette",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             w.WriteOp3CellNoPal(o, 0, 0, {2, {}, kZeroIndices});
         }),
         CellStreamFault::kNoPalette},
        {"a palette reference to more colours than the palette has",
         0x1F,
         {mode16, write([](auto& w, auto& o) {
              // This leaves the decoder with a palette of one colour, so the reference to two
              // colours below finds a palette but not enough of it.
              w.WriteOp3Cell(o, 0, 0, {1, kColour, kZeroIndices});
          })},
         write([](auto& w, auto& o) {
             w.WriteShortRectCompressedNoPal(o, 1, 0, {2, {}, kZeroIndices});
         }),
         CellStreamFault::kNoPalette},
        {"a cell before any desktop mode",
         0x1F,
         {},
         write([](auto& w, auto& o) {
             // The cell itself is well formed; the missing mode is the reason for the refusal.
             w.WriteRectCompressed(o, 0, 0, {1, kColour, kZeroIndices});
         }),
         CellStreamFault::kNoMode},
        {"a repeat without a cell before it", 0x1F, {mode16}, {0x40, 0xA0, 0x01}, CellStreamFault::kPositionUnset},
        {"a first cell without coordinates", 0x1F, {mode16}, {0x80, 0x80, 0x12, 0x34}, CellStreamFault::kPositionUnset},
        {"a long record longer than the message",
         0x1F,
         {mode16},
         {0x20, 0x00, 0x00, 0x04, 0x00},
         CellStreamFault::kTruncated},
        {"a short record longer than the message",
         0x1F,
         {mode16},
         {0x30, 0x81, 0x00, 0x00, 0x12},
         CellStreamFault::kTruncated},
        {"a header cut in half", 0x1F, {}, {0x08}, CellStreamFault::kTruncated},
        {"a RECT whose length is not one cell",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) { w.WriteRect(o, 0, 0, std::vector<uint8_t>(127, 1)); }),
         CellStreamFault::kBadLength},
        {"a long palette cell with a byte left over",
         0x1F,
         {mode16},
         {0x07, 0x00, 0xB0, 0x05, 0x00, 0x00, 0x12, 0x34, 0x00},
         CellStreamFault::kBadLength},
        {"a desktop mode record of the wrong length",
         0x1F,
         {},
         {0x0A, 0x00, 0x00, 0x09, 8, 0, 8, 0, 16, 0, 0, 0},
         CellStreamFault::kBadLength},
        {"32 bits per pixel", 0x1F, {}, mode(64, 64, 32), CellStreamFault::kBadValue},
        {"an index beyond the cell's colours",
         0x1F,
         {mode16},
         write([](auto& w, auto& o) {
             // Three colours need 2-bit indices, which can also hold the value 3. The packed form
             // therefore carries the bad index intact, and the decoder has to compare it with the
             // colour count.
             const std::array<uint8_t, 6> colours{1, 2, 3, 4, 5, 6};
             std::vector<uint8_t> idx(64, 0);
             idx[10] = 3;
             w.WriteRectCompressed(o, 0, 0, {3, colours, idx});
         }),
         CellStreamFault::kBadValue},
        {"an op3 cell whose bits code does not match its colours",
         0x1F,
         {mode16},
         {0x74, 0xD0, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78},
         CellStreamFault::kBadValue},
        {"a hue record outside RGB565 mode",
         0x1F,
         {mode24},
         write([](auto& w, auto& o) { w.WriteHueCell(o, 0, 0, std::array<uint8_t, 16>{}); }),
         CellStreamFault::kBadValue},
        {"a YUV cell on a 16-bit screen",
         0x9F,
         {mode16},
         write([](auto& w, auto& o) { w.WriteYuvCell(o, 0, 0, std::array<uint8_t, 96>{}, false); }),
         CellStreamFault::kBadValue},
        {"a JPEG cells block inside a packet",
         0x1F,
         {mode24},
         {0x06, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0xC1, 0xF0, 0, 0, 0, 0},
         CellStreamFault::kBadValue},
        {"group 7 field 2", 0x1F, {mode24}, {0x80, 0xF0}, CellStreamFault::kUnknownCode},
        {"an unknown long op", 0x1F, {}, {0x02, 0x00, 0x00, 0x07}, CellStreamFault::kUnknownCode},
        {"the reserved SRECT", 0x1F, {}, {0x02, 0x00, 0x00, 0x0B}, CellStreamFault::kReservedCode},
        {"a cache reference by op 0x21", 0x1F, {}, {0x03, 0x00, 0x80, 0x21, 0x00}, CellStreamFault::kReservedCode},
        {"a cache reference by short group 3", 0x1F, {mode16}, {0x00, 0xB0}, CellStreamFault::kReservedCode},
        {"a 12-bit cache reference in group 6",
         0x1F,
         {mode16},
         {0x30, 0xE8, 0x00, 0x00},
         CellStreamFault::kReservedCode},
        {"PackBits with control byte -128",
         0x0482,
         {mode24},
         {0x71, 0xF0, 0x00, 0x00, 0x02, 0x80, 0x00},
         CellStreamFault::kBadPackBits},
        {"PackBits that expands to fewer than 96 bytes",
         0x0482,
         {mode24},
         {0x71, 0xF0, 0x00, 0x00, 0x02, 0xC1, 0x10},
         CellStreamFault::kBadPackBits},
        {"PackBits that expands past 96 bytes",
         0x0482,
         {mode24},
         {0x71, 0xF0, 0x00, 0x00, 0x06, 0x81, 0x10, 0x81, 0x10, 0x81, 0x10},
         CellStreamFault::kBadPackBits},
        {"a JPEG cells block whose length disagrees",
         0x1082,
         {mode24},
         {0xC1, 0xF0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 1, 4, 2},
         CellStreamFault::kBadJpeg},
        {"a JPEG cells block whose list header is for another screen",
         0x1082,
         {mode24},
         {0xC1, 0xF0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 1, 5, 2, 2, 1, 0, 0},
         CellStreamFault::kBadJpeg},
        {"a JPEG cells block whose picture is no JPEG",
         0x1082,
         {mode24},
         {0xC1, 0xF0, 14, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xD8, 1, 1, 4, 2, 2, 1, 0, 0},
         CellStreamFault::kBadJpeg},
        {"a JPEG cells run beyond the grid",
         0x1082,
         {mode24},
         {0xC1, 0xF0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 1, 4, 2, 2, 2, 3, 0},
         CellStreamFault::kOutOfGrid},
    };
    // Some entries also fix which check comes first. The JPEG run beyond the grid has an empty
    // picture, yet the expected fault is kOutOfGrid, so the list is checked before the picture is
    // decoded. In the PackBits cases 0xC1 expands to 257 - 193 = 64 bytes, short of 96, and a
    // single 0x81 already gives 128, past it.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A decoder keeps mode, position and palette between messages, so sharing one would let an
        // earlier case hide a missing palette or mode in a later one.
        CellDecoder decoder(switches_for(c.feature_word));
        for (const Bytes& m : c.before) {
            const CellDecodeResult accepted = decoder.DecodeMessage(m);
            // A failed assertion here ends the whole test, not just this case; the trace above
            // names the case.
            ASSERT_TRUE(accepted.ok) << accepted.text;
        }
        const CellDecodeResult r = decoder.DecodeMessage(c.message);
        EXPECT_FALSE(r.ok);
        // The fault is compared as well as the failure, since a message can be refused for the
        // wrong reason.
        EXPECT_EQ(r.fault, c.fault) << r.text;
        EXPECT_FALSE(r.text.empty());
    }
}

// Every cut of a valid packet inside a record is refused as truncated; cuts
// at record boundaries are whole packets. Under the address sanitizer this
// also shows that no cut reads past the message.
TEST(RefusalTest, EveryCutOfAPacketIsRefusedAsTruncated) {
    const EncoderSwitches caps = switches_for(0x0482);
    // Holds the offset after each record, in rising order. The leading 0 is not used by the loop,
    // which starts at a cut of 1.
    std::vector<size_t> boundaries{0};
    std::array<uint8_t, 8192> buffer{};
    CellByteWriter out(buffer);
    // Writer and decoder take the 3-bit switch from the same feature word, so both work out the
    // same length for packed indices.
    CellStreamWriter w(caps.pack_3bit);
    auto mark = [&] { boundaries.push_back(out.Position()); };
    std::array<uint8_t, 128> mask{};
    std::array<uint32_t, 256> palette{};
    // The order matters, because every prefix that ends at a boundary must decode by itself. The
    // mode comes before any cell, a cell with its own palette before the forms that refer to one,
    // and a cell before the repeats. The comma keeps each mark() tied to the record it follows; a
    // record added without one would have its end treated as a cut inside.
    w.WriteDesktopMode(out, 64, 16, 24), mark();
    w.WriteCursorShape(out, {1, 2, 3, 4, mask, mask}), mark();
    w.WriteCursorPos(out, 5, 6), mark();
    w.WritePalette(out, palette), mark();
    // Two colours of three bytes for the 24-bit mode; the RECT below needs 64 * 3 = 192 bytes for
    // the same reason.
    const std::array<uint8_t, 6> colours{1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> idx(64, 1);
    w.WriteRectCompressed(out, 0, 0, {2, colours, idx}), mark();
    w.WriteShortRectCompressed(out, 1, 0, {2, colours, idx}), mark();
    w.WriteShortRectCompressedNoPal(out, 2, 0, {2, {}, idx}), mark();
    w.WriteOp3Cell(out, 3, 0, {2, colours, idx}), mark();
    w.WriteOp3CellNoPal(out, 4, 0, {2, {}, idx}), mark();
    w.WriteRepeat(out, 1, true), mark();
    w.WriteRepeat(out, 1, false), mark();
    w.WriteRect(out, 0, 1, std::vector<uint8_t>(192, 7)), mark();
    std::array<uint8_t, 96> yuv{};
    w.WriteYuvCell(out, 1, 1, yuv, true), mark();
    w.WriteYuvCell(out, 2, 1, yuv, false), mark();
    w.WriteCopyRect(out, 0, 0, 8, 8, 16, 16), mark();

    const auto packet = out.Written();
    {
        // The complete packet has to pass first, otherwise the failures below could come from a
        // bad record instead of the cut.
        CellDecoder whole(caps);
        const CellDecodeResult r = whole.DecodeMessage(packet);
        ASSERT_TRUE(r.ok) << r.text;
    }
    // The full length is left out because it was decoded above. Each cut gets a new decoder, so
    // nothing learned from a shorter prefix can help a longer one.
    for (size_t cut = 1; cut < packet.size(); ++cut) {
        CellDecoder decoder(caps);
        std::vector<uint8_t> copy(packet.begin(), packet.begin() + cut);  // exact size, so ASan sees overreads
        const CellDecodeResult r = decoder.DecodeMessage(copy);
        const bool at_boundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        if (at_boundary) {
            EXPECT_TRUE(r.ok) << "cut " << cut << ": " << r.text;
        } else {
            EXPECT_FALSE(r.ok) << "cut " << cut;
            // The reason must be truncation for every offset within a record, so the decoder has
            // to notice missing bytes before it judges the values of a half-read record.
            EXPECT_EQ(r.fault, CellStreamFault::kTruncated) << "cut " << cut << ": " << r.text;
        }
    }
}

}  // namespace
