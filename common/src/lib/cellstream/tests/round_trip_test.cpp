/*
 * Writes cells and state records with the stream writer, decodes them and compares the result with
 * what was meant. RoundTripTest draws random cells, writes each in one of seven forms and paints
 * the same cell into the fixture's model, so that decoder and model must end up equal byte for
 * byte. It runs for several depths and feature words, including 24-bit screens coded as RGB565
 * with separate hue records. StateRecordTest checks cursor, palette, mode and copy records through
 * the decoder's accessors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "byteorder/little_endian.h"
#include "cellstream/index_packing.h"
#include "stream_fixture.h"

namespace {

struct Config {
    const char* name;
    uint16_t bits;
    uint32_t feature_word;
};

// A cell coded against a palette: n distinct colours of the coding depth and one index per pixel.
struct TestCell {
    unsigned colours = 0;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> indices;

    // The palette and indices stay owned by the TestCell, which has to outlive the use of the
    // view.
    PaletteCell View() const { return {colours, palette, indices}; }
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter
// instead of its raw bytes.
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public ::testing::TestWithParam<Config> {
protected:
    static constexpr unsigned kCell = 8;
    static constexpr unsigned kPixels = kCell * kCell;

    RoundTripTest() : s_(switches_for(GetParam().feature_word)) {}

    bool Rgb565() const { return GetParam().bits == 24 && s_.Caps().rgb565_mode; }
    // Bytes per pixel in the coded cell, not on the screen: in RGB565 mode cells are coded in 2
    // bytes while the frame keeps 3.
    unsigned Depth() const { return Rgb565() ? 2 : GetParam().bits / 8; }

    // Draws colours until enough different ones are found. The count must be at least 1, because
    // the indices are taken modulo it, and no more than the depth can express, or the loop would
    // not end; at 8 bits that limit is 256.
    TestCell RandomCell(unsigned colours) {
        TestCell c;
        c.colours = colours;
        while (c.palette.size() < size_t(colours) * Depth()) {
            std::vector<uint8_t> colour(Depth());
            for (uint8_t& b : colour) b = uint8_t(rng_());
            bool seen = false;
            // Compares whole colours by stepping Depth() bytes, so equal bytes in different
            // positions do not count as a match.
            for (size_t at = 0; at < c.palette.size(); at += Depth())
                seen |= std::equal(colour.begin(), colour.end(), c.palette.begin() + at);
            if (!seen) c.palette.insert(c.palette.end(), colour.begin(), colour.end());
        }
        c.indices.resize(kPixels);
        for (uint8_t& i : c.indices) i = uint8_t(rng_() % colours);
        return c;
    }

    // Puts the cell into the model as the decoder must show it.
    void ModelCell(unsigned x, unsigned y, const std::vector<uint8_t>& coded) {
        for (unsigned r = 0; r < kCell; ++r) {
            auto row = s_.ModelRow(x, y, r);
            for (unsigned c = 0; c < kCell; ++c) {
                const size_t k = size_t(r) * kCell + c;
                if (Rgb565()) {
                    const unsigned v = byteorder::load_le16(&coded[k * 2]);
                    // Each 565 field goes to the top of its byte and leaves the low bits zero:
                    // 0xFFFF becomes 0xF8, 0xFC, 0xF8. ModelHue fills in those 3, 2 and 3 low
                    // bits.
                    row[c * 3 + 0] = uint8_t((v & 0x1F) << 3);
                    row[c * 3 + 1] = uint8_t(((v >> 5) & 0x3F) << 2);
                    row[c * 3 + 2] = uint8_t((v >> 11) << 3);
                } else {
                    std::copy_n(&coded[k * Depth()], Depth(), &row[c * Depth()]);
                }
            }
        }
    }
    // The palette is a separate argument because a cell that refers to the previous palette
    // carries none of its own.
    std::vector<uint8_t> Coded(const TestCell& c, const std::vector<uint8_t>& palette) {
        std::vector<uint8_t> coded(kPixels * Depth());
        for (size_t k = 0; k < kPixels; ++k)
            std::copy_n(&palette[c.indices[k] * Depth()], Depth(), &coded[k * Depth()]);
        return coded;
    }
    // Each hue byte serves a 2 x 2 pixel block, with four blocks to a row: block 6 with q = 3 is
    // row 2 + 1 = 3, column 4 + 1 = 5. The bits are OR-ed in, so ModelCell must run first to leave
    // the low bits clear; running it afterwards would erase them.
    void ModelHue(unsigned x, unsigned y, const std::array<uint8_t, 16>& hue) {
        for (unsigned block = 0; block < 16; ++block)
            for (unsigned q = 0; q < 4; ++q) {
                auto row = s_.ModelRow(x, y, block / 4 * 2 + q / 2);
                uint8_t* p = &row[(block % 4 * 2 + q % 2) * 3];
                p[0] |= hue[block] & 7;
                p[1] |= (hue[block] >> 3) & 3;
                p[2] |= (hue[block] >> 5) & 7;
            }
    }

    // The fixed seed makes every run draw the same cells, so a failure can be repeated.
    std::mt19937 rng_{1234};
    StreamFixture s_;
};

// Every cell form in turn over the screen, in row order with gaps, so that
// coordinates are left out, given as x only and given in full; packets are
// cut every kilobyte, so position and palette carry across messages.
TEST_P(RoundTripTest, EveryCellFormRoundTrips) {
    s_.SetMode(160, 100, GetParam().bits);  // 20 x 13 cells, the last row cut
    CellStreamWriter& w = s_.Writer();
    CellByteWriter& out = s_.Out();
    const unsigned columns = 20, rows = 13;
    std::vector<uint8_t> last_palette;
    unsigned last_colours = 0;
    unsigned x = 0, y = 0, step = 0;
    auto next = [&](unsigned by) {
        x += by;
        if (x >= columns) {
            x = 0;
            ++y;
        }
    };
    while (y < rows) {
        // The form changes at every step and the colour count after each round of seven, so a
        // round tries all forms with one count.
        const unsigned form = step % 7;
        const unsigned colours = 1 + step / 7 % 16;
        ++step;
        TestCell cell = RandomCell(colours);
        std::vector<uint8_t> coded = Coded(cell, cell.palette);
        // The size of the short record's field: 2 bytes, the palette and the packed indices. With
        // 16 colours at 24 bits it is 2 + 48 + 32 = 82. Cells above kShortFieldMax go out in the
        // op3 form instead.
        const size_t short_field =
            2 + cell.palette.size() + packed_index_bytes(kPixels, index_bits_for_colours(colours, s_.Caps().pack_3bit));
        bool carries_palette = true;
        switch (form) {
        case 0: {
            // A raw cell has the screen's size even in RGB565 mode: 192 bytes, of which the first
            // 128 hold the coded pixels and the rest stays 0xCC, which must not show in the frame.
            std::vector<uint8_t> raw(kPixels * GetParam().bits / 8, 0xCC);  // RGB565 leaves the tail meaningless
            std::copy(coded.begin(), coded.end(), raw.begin());
            w.WriteRect(out, uint8_t(x), uint8_t(y), raw);
            carries_palette = false;
            break;
        }
        case 1: w.WriteRectCompressed(out, uint8_t(x), uint8_t(y), cell.View()); break;
        case 2:
            if (short_field <= kShortFieldMax)
                w.WriteShortRectCompressed(out, uint8_t(x), uint8_t(y), cell.View());
            else
                w.WriteOp3Cell(out, uint8_t(x), uint8_t(y), cell.View());
            break;
        case 3:
        case 5: {
            // Without an earlier palette there is nothing to refer to, so the cell sends its own
            // and carries_palette stays true.
            if (last_colours == 0) {
                w.WriteOp3Cell(out, uint8_t(x), uint8_t(y), cell.View());
                break;
            }
            // Reuse the first k colours of the last palette.
            cell.colours = std::min(colours, last_colours);
            cell.palette.clear();
            // The indices are drawn again for the final colour count, and the pixels are rebuilt
            // from last_palette, because the palette drawn for this cell is never sent.
            for (uint8_t& i : cell.indices) i = uint8_t(rng_() % cell.colours);
            coded = Coded(cell, last_palette);
            if (form == 3)
                w.WriteShortRectCompressedNoPal(out, uint8_t(x), uint8_t(y), cell.View());
            else
                w.WriteOp3CellNoPal(out, uint8_t(x), uint8_t(y), cell.View());
            carries_palette = false;
            break;
        }
        case 4: w.WriteOp3Cell(out, uint8_t(x), uint8_t(y), cell.View()); break;
        case 6: {
            w.WriteRectCompressed(out, uint8_t(x), uint8_t(y), cell.View());
            ModelCell(x, y, coded);
            // Keeps the repeat inside the row: at x = 18 one cell is left, and at x = 19 none, so
            // no repeat is written.
            const unsigned count = std::min(3u, columns - 1 - x);
            if (count > 0) w.WriteRepeat(out, uint8_t(count), step % 2);
            for (unsigned k = 1; k <= count; ++k) ModelCell(x + k, y, coded);
            // Moves x to the last repeated cell, so the code after the switch paints that cell
            // again without effect and next() goes on from the end of the run.
            x += count;
            break;
        }
        }
        // Must follow what the decoder keeps: raw cells and palette references leave its palette
        // as it was.
        if (carries_palette) {
            last_palette = cell.palette;
            last_colours = cell.colours;
        }
        ModelCell(x, y, coded);
        if (Rgb565()) {
            std::array<uint8_t, 16> hue;
            for (uint8_t& h : hue) h = uint8_t(rng_());
            // The hue record follows its cell in the stream, as in the model. After a repeat it
            // refines just the last cell of the run.
            w.WriteHueCell(out, uint8_t(x), uint8_t(y), hue);
            ModelHue(x, y, hue);
        }
        if (out.Position() > 1000) s_.SendOk();
        next(step % 5 == 0 ? 2 : 1);
    }
    s_.SendOk();
    // The whole frame is compared, so cells skipped by the gaps must also be unchanged.
    EXPECT_TRUE(s_.Decoder().Frame().pixels == s_.Model());
}

// The names become part of the test names, so they must be unique and contain just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Depths, RoundTripTest,
                         ::testing::Values(Config{"8bit", 8, 0x1F}, Config{"16bit", 16, 0x1F},
                                           Config{"16bit_4bit_indices", 16, 0x03}, Config{"24bit", 24, 0x1F},
                                           Config{"24bit_rgb565", 24, 0x1D},
                                           Config{"24bit_rgb565_4bit_indices", 24, 0x05}),
                         [](const auto& info) { return std::string(info.param.name); });

class StateRecordTest : public ::testing::Test {
protected:
    StateRecordTest() : s_(switches_for(0x1F)) {}
    StreamFixture s_;
};

TEST_F(StateRecordTest, CursorPaletteAndModeRecordsReachTheDecoderState) {
    std::array<uint8_t, 128> mask_a{}, mask_b{};
    mask_a.fill(0xFF);
    mask_b[5] = 0x42;
    std::array<uint32_t, 256> palette{};
    palette[7] = 0x00FF0000;
    palette[255] = 0x000000FF;
    // No mode has been set yet: cursor and palette records have to be accepted without one.
    s_.Writer().WriteCursorShape(s_.Out(), {300, 200, 3, 4, mask_a, mask_b});
    s_.Writer().WriteCursorPos(s_.Out(), 640, 480);
    s_.Writer().WritePalette(s_.Out(), palette);
    s_.SendOk();
    const DecodedCursor& c = s_.Decoder().Cursor();
    EXPECT_TRUE(c.shape_known && c.position_known);
    EXPECT_EQ(c.shape_x, 300);
    EXPECT_EQ(c.shape_y, 200);
    EXPECT_EQ(c.hotspot_x, 3);
    EXPECT_EQ(c.hotspot_y, 4);
    EXPECT_EQ(c.mask_a, mask_a);
    EXPECT_EQ(c.mask_b, mask_b);
    EXPECT_EQ(c.x, 640);
    EXPECT_EQ(c.y, 480);
    // Each 8-bit part shrinks to 5 bits: 0xFF in bits 16 to 23 becomes 0x1F in the lowest field,
    // and 0xFF in bits 0 to 7 ends up at bit 10.
    EXPECT_EQ(s_.Decoder().PaletteColours()[7], 0x1F);
    EXPECT_EQ(s_.Decoder().PaletteColours()[255], 0x1F << 10);

    s_.SetMode(1366, 768, 24);
    const DecodedFrame& f = s_.Decoder().Frame();
    // Sizes round up to whole cells: 1366 / 8 is 170.75, so there are 171 columns and the pitch
    // covers 1368 pixels.
    EXPECT_EQ(f.columns, 171u);
    EXPECT_EQ(f.rows, 96u);
    EXPECT_EQ(f.pitch, 171u * 8 * 3);
}

TEST_F(StateRecordTest, CopyRectMovesOverlappingRowsDownwardIntact) {
    s_.SetMode(32, 32, 8);
    // Row y of the screen holds the value y in every pixel.
    for (uint8_t y = 0; y < 4; ++y)
        for (uint8_t x = 0; x < 4; ++x) {
            std::vector<uint8_t> px(64);
            for (size_t k = 0; k < 64; ++k) px[k] = uint8_t(y * 8 + k / 8);
            s_.Writer().WriteRect(s_.Out(), x, y, px);
        }
    // Source rows 0 to 24 go to rows 5 to 29; the bottom edge 30 is exclusive. Copying from the
    // top down would overwrite row 5 before it is read for row 10, which would then hold 0 instead
    // of 5.
    s_.Writer().WriteCopyRect(s_.Out(), 0, 0, 0, 5, 32, 30);  // down by 5, overlapping
    s_.SendOk();
    const DecodedFrame& f = s_.Decoder().Frame();
    for (unsigned y = 0; y < 32; ++y) {
        const unsigned expected = y < 5 ? y : y < 30 ? y - 5 : y;
        EXPECT_EQ(f.Pixel(17, y)[0], expected) << "row " << y;
    }
    // Now the target lies above the source, so the opposite copying order would damage the rows.
    s_.Writer().WriteCopyRect(s_.Out(), 0, 5, 0, 0, 32, 25);  // and back up
    s_.SendOk();
    for (unsigned y = 0; y < 25; ++y) EXPECT_EQ(f.Pixel(3, y)[0], y) << "row " << y;
}

TEST_F(StateRecordTest, DesktopModeDropsThePaletteAndThePosition) {
    s_.SetMode(64, 64, 16);
    const std::array<uint8_t, 2> colour{1, 2};
    std::vector<uint8_t> idx(64, 0);
    // Gives the decoder both a position and a palette, the two things the mode record must make it
    // forget, even though the size and depth stay the same.
    s_.Writer().WriteShortRectCompressed(s_.Out(), 0, 0, {1, colour, idx});
    s_.SendOk();
    s_.Writer().WriteDesktopMode(s_.Out(), 64, 64, 16);
    s_.SendOk();
    // A writer that forgot the mode change: no coordinates, no palette.
    const std::array<uint8_t, 4> stale{0x80, 0x80, 0x01, 0x02};
    CellDecodeResult r = s_.Decoder().DecodeMessage(stale);
    EXPECT_EQ(r.fault, CellStreamFault::kPositionUnset);
    // This cell states its coordinates, so the missing palette is the one thing left to refuse.
    s_.Writer().WriteShortRectCompressedNoPal(s_.Out(), 1, 1, {1, {}, idx});
    r = s_.Send();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, CellStreamFault::kNoPalette);
}

}  // namespace
