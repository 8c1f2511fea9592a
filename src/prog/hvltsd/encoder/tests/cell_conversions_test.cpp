// The pixel transforms and palettes under the cell records.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cell_conversions.h"
#include "palette_builder.h"

namespace {

// One palette build and its expected result. The depth is in bytes per pixel, so six pixel bytes
// at depth 2 are three pixels and need three indices.
struct PaletteCase {
    const char* name;
    unsigned depth;
    PaletteOrder order;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colours;  // empty: the build fails
    std::vector<uint8_t> indices;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// Values fall from 200, so they are distinct for up to 256 bytes and first-seen order differs from
// sorted order. Read in pairs, 34 bytes make 17 distinct 16-bit colours.
std::vector<uint8_t> distinct_bytes(unsigned count) {
    std::vector<uint8_t> v(count);
    for (unsigned i = 0; i < count; ++i) v[i] = uint8_t(200 - i);
    return v;
}

class PaletteBuild : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteBuild, GivesColoursInOrderAndAnIndexPerPixel) {
    const PaletteCase& c = GetParam();
    CellPalette palette;
    const bool built = build_cell_palette(c.pixels, c.depth, c.order, palette);
    ASSERT_EQ(built, !c.colours.empty());
    if (!built) {
        // A failed build must leave a count of 0, so that a caller looking only at the count finds
        // no palette.
        EXPECT_EQ(palette.count, 0u);
        return;
    }
    EXPECT_EQ(std::vector<uint8_t>(palette.Colours().begin(), palette.Colours().end()), c.colours);
    // Compares just as many indices as the case has pixels; the inputs are shorter than a full
    // cell and the entries after them aren't checked.
    EXPECT_EQ(std::vector<uint8_t>(palette.indices.begin(), palette.indices.begin() + c.indices.size()), c.indices);
}

// The sorted cases start from pixels out of order, so the indices must be renumbered after
// sorting: 9, 4, 9, 7 sorts to 4, 7, 9 and gives 2, 0, 2, 1. Sixteen and seventeen colours sit on
// either side of the limit, and the failure is tested for both orders.
INSTANTIATE_TEST_SUITE_P(
    Cells, PaletteBuild,
    ::testing::Values(
        PaletteCase{"first_seen_8bit", 1, PaletteOrder::kFirstSeen, {9, 4, 9, 7}, {9, 4, 7}, {0, 1, 0, 2}},
        PaletteCase{"sorted_8bit", 1, PaletteOrder::kSorted, {9, 4, 9, 7}, {4, 7, 9}, {2, 0, 2, 1}},
        // 16-bit pixels compare as little-endian u16: 0x0102 before 0x0201.
        PaletteCase{"sorted_16bit_little_endian",
                    2,
                    PaletteOrder::kSorted,
                    {0x01, 0x02, 0x02, 0x01, 0x01, 0x02},
                    {0x02, 0x01, 0x01, 0x02},
                    {1, 0, 1}},
        // 24-bit pixels compare by their three bytes read little-endian: the third byte weighs most.
        PaletteCase{"sorted_24bit_third_byte_first",
                    3,
                    PaletteOrder::kSorted,
                    {0xFF, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01},
                    {0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x01},
                    {2, 0, 1}},
        PaletteCase{"sixteen_colours_fit",
                    1,
                    PaletteOrder::kFirstSeen,
                    distinct_bytes(16),
                    distinct_bytes(16),
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        PaletteCase{"seventeen_fail_first_seen", 1, PaletteOrder::kFirstSeen, distinct_bytes(17), {}, {}},
        PaletteCase{"seventeen_fail_sorted", 2, PaletteOrder::kSorted, distinct_bytes(34), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell of 64 equal pixels. Averaging over a block then changes nothing, so one expected value
// holds for every pixel or block of the output.
std::array<uint8_t, kCell24Bytes> flat_cell(uint8_t p0, uint8_t p1, uint8_t p2) {
    std::array<uint8_t, kCell24Bytes> cell;
    for (size_t k = 0; k < cell.size(); k += 3) cell[k] = p0, cell[k + 1] = p1, cell[k + 2] = p2;
    return cell;
}

// The value is the RGB565 word, and the hue byte gathers the bits it drops: three of the third
// byte at the top, two of the second, three of the first at the bottom.
struct Rgb565Case {
    const char* name;
    std::array<uint8_t, 3> pixel;
    uint16_t value;
    uint8_t hue;
};

// The third byte takes the top five bits, the first the bottom five.
TEST(CellConversions, Rgb565ValueAndHueOfFlatCells) {
    // In the mixed case 0x45 splits into 8 and 5, 0x82 into 0x20 and 2, and 0x0C into 1 and 4. The
    // first two cases set only dropped bits or only kept bits, so a bit landing on the wrong side
    // shows up.
    const Rgb565Case cases[] = {
        {"low_bits_only", {0x07, 0x03, 0x07}, 0x0000, 0xFF},
        {"no_low_bits", {0xF8, 0xFC, 0x00}, 0x07FF, 0x00},
        {"third_byte_is_top", {0x00, 0x00, 0xFF}, 0xF800, 7 << 5},
        {"mixed", {0x0C, 0x82, 0x45}, uint16_t(0x08 << 11 | 0x20 << 5 | 0x01), 5 << 5 | 2 << 3 | 4}};
    for (const Rgb565Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cell = flat_cell(c.pixel[0], c.pixel[1], c.pixel[2]);
        std::array<uint8_t, kCell565Bytes> rgb565;
        cell_to_rgb565(cell, rgb565);
        // The pixel is put together low byte first, so the check doesn't depend on the host's byte
        // order.
        for (size_t k = 0; k < 64; ++k) ASSERT_EQ(rgb565[2 * k] | rgb565[2 * k + 1] << 8, c.value) << k;
        std::array<uint8_t, kHueBytes> hue;
        cell_hue(cell, hue);
        for (uint8_t h : hue) ASSERT_EQ(h, c.hue);
    }
}

// Blocks go row pair by row pair, left to right; each averages its four pixels' low bits.
TEST(CellConversions, HueBlocksInOrderAndAveraged) {
    // Starts from all zeros, so a pixel counted in the wrong block makes that block's hue differ
    // from 0.
    std::array<uint8_t, kCell24Bytes> cell{};
    // Block 5 (rows 2-3, columns 2-3): low bits of the first byte 1, 2, 3, 6 (sum 12 -> 3).
    const unsigned lows[4] = {1, 2, 3, 6};
    // Rows hold 8 pixels of 3 bytes: q = 3 is row 3, column 3, at byte (3 * 8 + 3) * 3 = 81. The
    // second and third bytes stay 0, so the hue byte is the average alone.
    for (unsigned q = 0; q < 4; ++q) cell[((2 + q / 2) * 8 + 2 + q % 2) * 3] = uint8_t(lows[q]);
    std::array<uint8_t, kHueBytes> hue;
    cell_hue(cell, hue);
    for (unsigned b = 0; b < kHueBytes; ++b) EXPECT_EQ(hue[b], b == 5 ? 3 : 0) << b;
}

// The first byte has the red role in YUV cells: luma weighs it 66, the second chroma 112.
TEST(CellConversions, YuvOfFlatCells) {
    // Greys must give a chroma of 128, with luma running from 16 for black to 235 for white. For
    // 255 in the first byte, 66 * 255 / 256 rounds to 66, and adding 16 gives 82.
    struct {
        std::array<uint8_t, 3> pixel;
        uint8_t y, u, v;
    } const cases[] = {{{0, 0, 0}, 16, 128, 128},
                       {{255, 255, 255}, 235, 128, 128},
                       {{255, 0, 0}, 82, 90, 240},
                       {{0, 0, 255}, 41, 240, 110}};
    for (const auto& c : cases) {
        const auto cell = flat_cell(c.pixel[0], c.pixel[1], c.pixel[2]);
        std::array<uint8_t, kYuvCellBytes> yuv;
        cell_to_yuv(cell, yuv);
        for (size_t k = 0; k < kYuvLumaBytes; ++k) ASSERT_EQ(yuv[k], c.y) << int(c.pixel[0]);
        // The planes follow one another: 64 luma bytes, the first chroma plane from byte 64 and
        // the second from byte 80. The last two cases have unequal chroma values, so swapped
        // planes would fail.
        for (size_t k = 0; k < kYuvChromaBytes; ++k) {
            ASSERT_EQ(yuv[kYuvLumaBytes + k], c.u) << int(c.pixel[0]);
            ASSERT_EQ(yuv[kYuvLumaBytes + kYuvChromaBytes + k], c.v) << int(c.pixel[0]);
        }
    }
}

}  // namespace
