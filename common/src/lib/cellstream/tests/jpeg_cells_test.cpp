/*
 * Sends cells through a JPEG picture and checks what the decoder puts on the screen. Each test
 * builds cells with smooth_cell, lets CellPlanes compress them into one picture, and has
 * write_jpeg_cells wrap that picture with a list that says where the cells belong. The list starts
 * with an entry holding the screen size in cells, followed by runs of cells that take the
 * picture's cells in order. Every test runs with and without padding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cell_picture.h"
#include "picture_quality.h"
#include "stream_fixture.h"

namespace {

using Pixels = CellPixels;

// Gradients without sharp edges lose little in JPEG, and the seed shifts all three channels so
// that swapped cells show up. Seeds 0 to 6 stay within a byte: seed 6 peaks at 30 * 6 + 8 * 7 =
// 236, while seed 7 would wrap in the first channel.
Pixels smooth_cell(unsigned seed) {
    Pixels px;
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            px[(r * 8 + c) * 3 + 0] = uint8_t(30 * seed + 8 * c);
            px[(r * 8 + c) * 3 + 1] = uint8_t(200 - 10 * r - 7 * seed);
            px[(r * 8 + c) * 3 + 2] = uint8_t(60 + 4 * (r + c) + 11 * seed);
        }
    return px;
}

class JpegCellsTest : public ::testing::TestWithParam<bool> {};

// Cells (5, 2), (6, 2), (7, 2) and (9, 2) travel as the list {2, 3, 5, 2},
// {2, 1, 9, 2}; every cell comes back above 30 dB, and cells not listed stay untouched.
TEST_P(JpegCellsTest, ListedCellsComeBackFromThePicture) {
    const bool padding = GetParam();
    // The padding choice goes into the decoder's switches here and into write_jpeg_cells below;
    // the two must agree.
    StreamFixture s(switches_for(0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u)));
    s.SetMode(128, 64, 24);
    const std::vector<Pixels> cells{smooth_cell(1), smooth_cell(2), smooth_cell(3), smooth_cell(4)};
    CellPlanes planes(cells);
    const std::vector<uint8_t> picture = planes.Compress(90);
    // 128 x 64 pixels are 16 x 8 cells, hence the header's 16 and 8. In a run the second number is
    // the cell count and the last two are the x and y of its first cell.
    const std::array<JpegCellEntry, 3> entries{{{1, 1, 16, 8}, {2, 3, 5, 2}, {2, 1, 9, 2}}};
    write_jpeg_cells(s.Out(), padding, picture, entries);
    s.SendOk();
    const unsigned xs[] = {5, 6, 7, 9};
    // 30 dB allows a mean squared error of 255 * 255 / 1000, about 65, or roughly 8 levels per
    // byte.
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_GE(psnr(cells[k], cell_pixels(s.Decoder().Frame(), xs[k], 2)), 30.0) << "cell " << k;
    // Cell (8, 2) lies in the gap between the two runs, so a run that is one cell too long would
    // show here.
    const Pixels untouched = cell_pixels(s.Decoder().Frame(), 8, 2);
    EXPECT_EQ(untouched, Pixels{});
}

TEST_P(JpegCellsTest, ThreeCellsMakeAPictureOf32Rows) {
    const bool padding = GetParam();
    StreamFixture s(switches_for(0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u)));
    s.SetMode(64, 64, 24);
    const std::vector<Pixels> cells{smooth_cell(0), smooth_cell(5), smooth_cell(6)};
    CellPlanes planes(cells);
    ASSERT_EQ(planes.rows, 32u);
    const std::vector<uint8_t> picture = planes.Compress(90);
    const std::array<JpegCellEntry, 2> entries{{{1, 1, 8, 8}, {2, 3, 0, 7}}};
    write_jpeg_cells(s.Out(), padding, picture, entries);
    s.SendOk();
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_GE(psnr(cells[k], cell_pixels(s.Decoder().Frame(), k, 7)), 30.0) << "cell " << k;

    // The same picture listed for four cells needs 32 rows too, but a fifth would need 48.
    const std::array<JpegCellEntry, 2> too_many{{{1, 1, 8, 8}, {2, 5, 0, 6}}};
    // The run names five cells at two cells per 16 rows, so the 32-row picture is too short and
    // the block is refused.
    write_jpeg_cells(s.Out(), padding, picture, too_many);
    const CellDecodeResult r = s.Send();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, CellStreamFault::kBadJpeg);
}

// The list header's width and height bytes must name the screen itself; a
// screen of 256 cells has no byte that does.
TEST_P(JpegCellsTest, HeaderMustMatchTheScreen) {
    const bool padding = GetParam();
    struct Case {
        unsigned width, height;
        uint8_t width_byte, height_byte;
        bool accepted;
    } const cases[] = {
        {128, 64, 16, 8, true},    {128, 64, 15, 8, false},
        {128, 64, 16, 9, false},   {2048, 64, 0, 8, false},  // 256 cells wrapped into the byte
        {128, 2048, 16, 0, false},
    };
    const std::vector<Pixels> cells{smooth_cell(1), smooth_cell(2)};
    const std::vector<uint8_t> picture = CellPlanes(cells).Compress(90);
    for (const Case& c : cases) {
        StreamFixture s(switches_for(0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u)));
        s.SetMode(c.width, c.height, 24);
        // The run itself fits every screen in the table, so the header bytes alone decide whether
        // a case is accepted.
        const std::array<JpegCellEntry, 2> entries{{{1, 1, c.width_byte, c.height_byte}, {2, 2, 0, 0}}};
        write_jpeg_cells(s.Out(), padding, picture, entries);
        const CellDecodeResult r = s.Send();
        EXPECT_EQ(r.ok, c.accepted) << c.width << " x " << c.height << " with " << int(c.width_byte) << ", "
                                    << int(c.height_byte);
        if (!c.accepted) {
            EXPECT_EQ(r.fault, CellStreamFault::kBadJpeg);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Padding, JpegCellsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with_padding" : "without_padding"; });

}  // namespace
