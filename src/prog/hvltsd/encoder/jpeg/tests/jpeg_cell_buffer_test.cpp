#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "byteorder/little_endian.h"
#include "cell_picture.h"
#include "cellstream/cell_codecs.h"
#include "jpeg/jpeg_cell_buffer.h"
#include "picture_quality.h"
#include "scripted_jpeg_table.h"
#include "stream_fixture.h"

namespace {

using Pixels = CellPixels;

// Smooth photo-like content with some texture, a function of the screen position.
uint8_t photo(unsigned x, unsigned y, unsigned channel) {
    const double v = 128 + 70 * std::sin(0.013 * x + 0.9 * channel) * std::cos(0.017 * y - 0.4 * channel) +
                     25 * std::sin(0.21 * x + 0.13 * y + channel) + 8 * std::sin(1.3 * x * (channel + 1) + 0.7 * y);
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

Pixels photo_cell(unsigned cx, unsigned cy) {
    Pixels px;
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            for (unsigned k = 0; k < 3; ++k) px[(r * 8 + c) * 3 + k] = photo(cx * 8 + c, cy * 8 + r, k);
    return px;
}

uint32_t features(bool padding) { return 0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u); }

// A decoder fed with whole video messages of any size.
class BlockDecoder {
public:
    BlockDecoder(bool padding, uint16_t width, uint16_t height) : decoder_(switches_for(features(padding))) {
        std::vector<uint8_t> mode(kDesktopModeRecordSize);
        CellByteWriter out(mode);
        CellStreamWriter(false).WriteDesktopMode(out, width, height, 24);
        EXPECT_TRUE(decoder_.DecodeMessage(mode).ok);
    }
    CellDecodeResult Send(std::span<const uint8_t> block) { return decoder_.DecodeMessage(block); }
    const DecodedFrame& Frame() const { return decoder_.Frame(); }

private:
    CellDecoder decoder_;
};

std::vector<uint8_t> write_block(JpegCellBuffer& buffer, bool padding) {
    std::vector<uint8_t> block(kJpegCellsBodyMax + 8);
    CellByteWriter out(block);
    if (!buffer.WriteBlock(out, padding)) return {};
    block.resize(out.Position());
    return block;
}

class JpegCellBufferTest : public ::testing::TestWithParam<bool> {};

// Cells (5, 2), (6, 2), (7, 2) and (9, 2) are listed as {2, 3, 5, 2} and
// {2, 1, 9, 2}; each comes back above 30 dB and the cell between stays untouched.
TEST_P(JpegCellBufferTest, CellsOfARowBecomeRunsAndDecode) {
    const bool padding = GetParam();
    JpegCellBuffer buffer;
    buffer.SetScreen(16, 8);
    const unsigned xs[] = {5, 6, 7, 9};
    for (unsigned x : xs) ASSERT_TRUE(buffer.AddCell(photo_cell(x, 2), x, 2));
    const auto entries = buffer.Entries();
    ASSERT_EQ(entries.size(), 3u);
    const JpegCellEntry expected[] = {{1, 1, 16, 8}, {2, 3, 5, 2}, {2, 1, 9, 2}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(entries[k].kind, expected[k].kind) << k;
        EXPECT_EQ(entries[k].run, expected[k].run) << k;
        EXPECT_EQ(entries[k].x, expected[k].x) << k;
        EXPECT_EQ(entries[k].y, expected[k].y) << k;
    }

    BlockDecoder decoder(padding, 128, 64);
    const auto block = write_block(buffer, padding);
    ASSERT_FALSE(block.empty());
    const CellDecodeResult r = decoder.Send(block);
    ASSERT_TRUE(r.ok) << r.text;
    for (unsigned x : xs) EXPECT_GE(psnr(photo_cell(x, 2), cell_pixels(decoder.Frame(), x, 2)), 30.0) << x;
    EXPECT_EQ(cell_pixels(decoder.Frame(), 8, 2), Pixels{});
}

INSTANTIATE_TEST_SUITE_P(Padding, JpegCellBufferTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with_padding" : "without_padding"; });

// Three cells make a picture 16 x 32 whose fourth place (B of the second pair) is zero.
TEST(JpegCellBuffer, OddCellCountPadsThePairWithZeros) {
    JpegCellBuffer buffer;
    buffer.SetScreen(16, 8);
    Pixels bright;
    bright.fill(250);
    for (unsigned x = 0; x < 3; ++x) ASSERT_TRUE(buffer.AddCell(bright, x, 0));
    std::vector<uint8_t> body(kJpegCellsBodyMax);
    const size_t n = buffer.Compress(body);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buffer.Rows(), 32u);
    const uint32_t picture = byteorder::load_le32(body.data());
    ASSERT_EQ(n, 4 + picture + 2 * sizeof(JpegCellEntry));
    std::vector<uint8_t> plane0(32 * 16), plane1(16 * 8), plane2(16 * 8);
    ASSERT_TRUE(
        decompress_cell_planes(std::span(body).subspan(4, picture), 32, plane0.data(), plane1.data(), plane2.data()));
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            EXPECT_LE(plane0[(24 + r) * 16 + 8 + c], 8) << r << "," << c;
            EXPECT_LE(plane1[(8 + r) * 8 + c], 8);
            EXPECT_LE(plane2[(8 + r) * 8 + c], 8);
            EXPECT_GE(plane0[(24 + r) * 16 + c], 240);  // A of the second pair is there
        }
}

// A value that does not fit the list's bytes is never written wrapped: such
// cells are not taken and leave no trace.
TEST(JpegCellBuffer, CellsOutsideTheListBytesAreNotTaken) {
    struct Case {
        unsigned width_cells, height_cells, x, y;
        bool taken;
    } const cases[] = {
        {255, 255, 254, 254, true}, {255, 255, 255, 0, true}, {255, 255, 256, 0, false},
        {255, 255, 0, 256, false},  {256, 150, 0, 0, false},  {240, 256, 0, 0, false},
    };
    const Pixels cell = photo_cell(0, 0);
    for (const Case& c : cases) {
        JpegCellBuffer buffer;
        buffer.SetScreen(c.width_cells, c.height_cells);
        ASSERT_TRUE(buffer.AddCell(cell, 1, 1) || !c.taken);
        const size_t entries = buffer.Entries().size();
        const unsigned rows = buffer.Rows();
        EXPECT_EQ(buffer.AddCell(cell, c.x, c.y), c.taken)
            << c.width_cells << "x" << c.height_cells << " at " << c.x << "," << c.y;
        if (!c.taken) {
            EXPECT_EQ(buffer.Entries().size(), entries);
            EXPECT_EQ(buffer.Rows(), rows);
        }
    }
}

// A block that could not be compressed writes nothing, and its cells are
// handed back to be sent again; the buffer is empty afterwards either way.
TEST(JpegCellBuffer, FailedBlockHandsItsCellsBackToBeSentAgain) {
    JpegScript script;
    script.size_for_quality = [](int) { return size_t(kJpegCellsBodyMax) * 2; };
    ScriptedJpegTable table(script);
    JpegCellBuffer buffer(table.Entry());
    buffer.SetScreen(16, 8);
    const std::vector<std::pair<unsigned, unsigned>> cells{{5, 2}, {6, 2}, {0, 3}};
    for (auto [x, y] : cells) ASSERT_TRUE(buffer.AddCell(photo_cell(x, y), x, y));
    std::vector<uint8_t> block(kJpegCellsBodyMax + 8, 0xEE);
    CellByteWriter out(block);
    std::vector<std::pair<unsigned, unsigned>> resent;
    EXPECT_FALSE(buffer.Flush(out, false, [&](unsigned x, unsigned y) { resent.emplace_back(x, y); }));
    EXPECT_EQ(out.Position(), 0u);
    EXPECT_EQ(script.qualities.back(), kJpegQualityFloor);
    EXPECT_EQ(resent, cells);
    EXPECT_FALSE(buffer.HasCells());

    // A block that fits is written and nothing is handed back.
    script.size_for_quality = [](int) { return size_t(1000); };
    resent.clear();
    ASSERT_TRUE(buffer.AddCell(photo_cell(1, 1), 1, 1));
    EXPECT_TRUE(buffer.Flush(out, true, [&](unsigned x, unsigned y) { resent.emplace_back(x, y); }));
    EXPECT_EQ(out.Position(), 2u + 2 + 4 + 4 + 1000 + 2 * sizeof(JpegCellEntry));
    EXPECT_TRUE(resent.empty());
    EXPECT_FALSE(buffer.HasCells());
}

// The largest screen the video device takes, filled with photo-like content
// and sent the way the scan does: cells in row order into the buffer until it
// is full or its estimate passes the limit, then one block. Every header and
// list byte is checked against what it stands for, and the whole screen comes
// back within 32 dB per cell.
TEST(JpegCellBuffer, LargestScreenDecodesWhole) {
    constexpr unsigned kWidth = 1920, kHeight = 1200, kColumns = kWidth / 8, kRows = kHeight / 8;
    constexpr double kCellPsnrBound = 32.0;
    const bool padding = true;
    BlockDecoder decoder(padding, kWidth, kHeight);
    JpegCellBuffer buffer;
    buffer.SetScreen(kColumns, kRows);

    std::vector<std::pair<unsigned, unsigned>> pending;
    unsigned blocks = 0;
    auto send = [&] {
        const auto block = write_block(buffer, padding);
        ASSERT_FALSE(block.empty()) << "block " << blocks;
        CellByteReader in(block);
        EXPECT_EQ(in.U16(), kHeaderJpegCells);
        EXPECT_EQ(in.U16(), 0);
        const uint32_t following = in.U32();
        EXPECT_EQ(following, in.Remaining());
        EXPECT_LE(in.Remaining(), kJpegCellsBodyMax);
        in.Take(in.U32());
        EXPECT_EQ(in.U8(), kJpegEntryHeader);
        EXPECT_EQ(in.U8(), kJpegCellMode);
        EXPECT_EQ(in.U8(), kColumns);
        EXPECT_EQ(in.U8(), kRows);
        size_t next = 0;
        while (!in.AtEnd()) {
            EXPECT_EQ(in.U8(), kJpegEntryRun);
            const unsigned run = in.U8(), x = in.U8(), y = in.U8();
            for (unsigned k = 0; k < run; ++k, ++next) {
                ASSERT_LT(next, pending.size());
                EXPECT_EQ(x + k, pending[next].first);
                EXPECT_EQ(y, pending[next].second);
            }
        }
        EXPECT_EQ(next, pending.size());
        const CellDecodeResult r = decoder.Send(block);
        EXPECT_TRUE(r.ok) << r.text;
        buffer.Empty();
        pending.clear();
        ++blocks;
    };
    for (unsigned y = 0; y < kRows; ++y)
        for (unsigned x = 0; x < kColumns; ++x) {
            if (buffer.Full() || buffer.SizeEstimate() + 6 > kJpegCellEstimateLimit) send();
            ASSERT_TRUE(buffer.AddCell(photo_cell(x, y), x, y));
            pending.emplace_back(x, y);
        }
    send();
    EXPECT_GT(blocks, 1u);  // 36,000 cells need more than one picture

    double worst = 99;
    for (unsigned y = 0; y < kRows; ++y)
        for (unsigned x = 0; x < kColumns; ++x)
            worst = std::min(worst, psnr(photo_cell(x, y), cell_pixels(decoder.Frame(), x, y)));
    EXPECT_GE(worst, kCellPsnrBound);
    RecordProperty("worst_cell_psnr", std::to_string(worst));
}

}  // namespace
