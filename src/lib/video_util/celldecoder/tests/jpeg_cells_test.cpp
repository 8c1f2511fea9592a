/*
 * Sends cells through a JPEG picture and compares what the decoder draws with what went in.
 * CellPlanes spreads the cells over three planes in its constructor and compresses them in
 * Compress; the picture then goes into the stream with a list saying where its cells belong, and
 * cell_at cuts them out of the decoded frame. JPEG is lossy, so listed cells are compared by PSNR.
 * The mode is set before cells are written, and the padding flag must be the same in the switches
 * and in write_jpeg_cells.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "picture_quality.h"
#include "stream_fixture.h"

namespace {

using Pixels = std::array<uint8_t, 8 * 8 * 3>;

// The cell planes as the encoder's JPEG cell buffer fills them: per pair of
// cells A and B, plane 0 rows r hold A's first and second bytes, rows 8 + r
// A's third and B's first; planes 1 and 2 hold B's second and third bytes.
struct CellPlanes {
    unsigned rows = 0;
    std::vector<uint8_t> plane0, plane1, plane2;

    explicit CellPlanes(const std::vector<Pixels>& cells)
    {
        // Each started pair takes 16 rows, so an odd last cell costs as much as two: 3 cells give
        // (3 + 1) / 2 * 16 = 32.
        rows = unsigned((cells.size() + 1) / 2 * 16);
        // The zeros remain where an odd last cell has no partner.
        plane0.assign(rows * 16, 0);
        plane1.assign(rows / 2 * 8, 0);
        plane2.assign(rows / 2 * 8, 0);
        for (size_t k = 0; k < cells.size(); ++k) {
            const size_t pair = k / 2;
            for (unsigned r = 0; r < 8; ++r)
                for (unsigned c = 0; c < 8; ++c) {
                    const uint8_t* p = &cells[k][(r * 8 + c) * 3];
                    if (k % 2 == 0) {
                        plane0[(pair * 16 + r) * 16 + c] = p[0];
                        plane0[(pair * 16 + r) * 16 + 8 + c] = p[1];
                        plane0[(pair * 16 + 8 + r) * 16 + c] = p[2];
                    } else {
                        // Cell 3 is the B of pair 1: its first byte at row 0, column 0 goes to (16
                        // + 8) * 16 + 8 = 392 in plane 0, the other two to 8 * 8 = 64 in planes 1
                        // and 2.
                        plane0[(pair * 16 + 8 + r) * 16 + 8 + c] = p[0];
                        plane1[(pair * 8 + r) * 8 + c] = p[1];
                        plane2[(pair * 8 + r) * 8 + c] = p[2];
                    }
                }
        }
    }

    // Raw YCbCr input with 2 x 2, 1 x 1, 1 x 1 sampling, as the encoder compresses them.
    std::vector<uint8_t> Compress(int quality)
    {
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        // This handler ends the process on a libjpeg error, so the calls below have no failure to
        // check.
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself, with malloc; it
        // is freed below.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = 16;
        info.image_height = rows;
        info.input_components = 3;
        info.in_color_space = JCS_YCbCr;
        // Needs in_color_space to be set already. This call and the next fill in comp_info,
        // sampling factors included, so our own factors must come after both.
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, JCS_YCbCr);
        jpeg_set_quality(&info, quality, FALSE);
        // Raw input skips colour conversion and downsampling: the planes must already have their
        // final sizes, and the cell bytes are coded as they stand.
        info.raw_data_in = TRUE;
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        info.write_JFIF_header = TRUE;
        jpeg_start_compress(&info, TRUE);
        JSAMPROW r0[16], r1[8], r2[8];
        JSAMPARRAY planes[3] = {r0, r1, r2};
        // With 2 x 2 sampling libjpeg takes raw data in groups of 16 rows of plane 0 and 8 of each
        // other plane. `rows` is a multiple of 16, so each group is complete.
        for (unsigned first = 0; first < rows; first += 16) {
            for (unsigned r = 0; r < 16; ++r)
                r0[r] = &plane0[(first + r) * 16];
            for (unsigned r = 0; r < 8; ++r) {
                r1[r] = &plane1[(first / 2 + r) * 8];
                r2[r] = &plane2[(first / 2 + r) * 8];
            }
            jpeg_write_raw_data(&info, planes, 16);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // Copied only after jpeg_finish_compress, which flushes the last bytes and sets `out` and
        // `size`.
        std::vector<uint8_t> picture(out, out + size);
        free(out);
        return picture;
    }
};

// Gentle slopes lose little in JPEG, and the seed tells the cells apart. Seeds up to 6 stay within
// a byte: the first component peaks at 30 * 6 + 8 * 7 = 236.
Pixels smooth_cell(unsigned seed)
{
    Pixels px;
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            px[(r * 8 + c) * 3 + 0] = uint8_t(30 * seed + 8 * c);
            px[(r * 8 + c) * 3 + 1] = uint8_t(200 - 10 * r - 7 * seed);
            px[(r * 8 + c) * 3 + 2] = uint8_t(60 + 4 * (r + c) + 11 * seed);
        }
    return px;
}

// `x` and `y` count cells, not pixels: cell (5, 2) starts at pixel (40, 16).
Pixels cell_at(const DecodedFrame& f, unsigned x, unsigned y)
{
    Pixels out{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            for (unsigned b = 0; b < 3; ++b)
                out[(r * 8 + c) * 3 + b] = f.Pixel(x * 8 + c, y * 8 + r)[b];
    return out;
}

// The parameter says whether the JPEG padding feature is on.
class JpegCellsTest : public ::testing::TestWithParam<bool> {};

// Cells (5, 2), (6, 2), (7, 2) and (9, 2) travel as the list {2, 3, 5, 2},
// {2, 1, 9, 2}; every cell comes back above 30 dB, and cells not listed stay untouched.
TEST_P(JpegCellsTest, ListedCellsComeBackFromThePicture)
{
    const bool padding = GetParam();
    StreamFixture s(switches_for(0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u)));
    s.SetMode(128, 64, 24);
    const std::vector<Pixels> cells{smooth_cell(1), smooth_cell(2), smooth_cell(3), smooth_cell(4)};
    CellPlanes planes(cells);
    const std::vector<uint8_t> picture = planes.Compress(90);
    // The first entry holds the mode's size in cells, 128 / 8 = 16 by 64 / 8 = 8. The runs of 3
    // and 1 cells add up to the four in the picture.
    const std::array<JpegCellEntry, 3> entries{{{1, 1, 16, 8}, {2, 3, 5, 2}, {2, 1, 9, 2}}};
    write_jpeg_cells(s.Out(), padding, picture, entries);
    s.SendOk();
    const unsigned xs[] = {5, 6, 7, 9};
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_GE(psnr(cells[k], cell_at(s.Decoder().Frame(), xs[k], 2)), 30.0) << "cell " << k;
    // Cell (8, 2) lies between the two runs, so a run drawn one cell too long would show here.
    const Pixels untouched = cell_at(s.Decoder().Frame(), 8, 2);
    EXPECT_EQ(untouched, Pixels{});
}

TEST_P(JpegCellsTest, ThreeCellsMakeAPictureOf32Rows)
{
    const bool padding = GetParam();
    StreamFixture s(switches_for(0x1082 | (padding ? uint32_t(kFeatureJpegPadding) : 0u)));
    s.SetMode(64, 64, 24);
    const std::vector<Pixels> cells{smooth_cell(0), smooth_cell(5), smooth_cell(6)};
    CellPlanes planes(cells);
    ASSERT_EQ(planes.rows, 32u);
    const std::vector<uint8_t> picture = planes.Compress(90);
    // Row 7 is the last row of cells in a frame 64 pixels high.
    const std::array<JpegCellEntry, 2> entries{{{1, 1, 8, 8}, {2, 3, 0, 7}}};
    write_jpeg_cells(s.Out(), padding, picture, entries);
    s.SendOk();
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_GE(psnr(cells[k], cell_at(s.Decoder().Frame(), k, 7)), 30.0) << "cell " << k;

    // The same picture listed for four cells needs 32 rows too, but a fifth would need 48.
    const std::array<JpegCellEntry, 2> tooMany{{{1, 1, 8, 8}, {2, 5, 0, 6}}};
    write_jpeg_cells(s.Out(), padding, picture, tooMany);
    // The result is kept, as this stream has to end in a fault.
    const CellDecodeResult r = s.Send();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, CellStreamFault::BadJpeg);
}

INSTANTIATE_TEST_SUITE_P(Padding, JpegCellsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with_padding" : "without_padding"; });

} // namespace
