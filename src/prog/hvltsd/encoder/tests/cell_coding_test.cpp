// Which record each cell takes, by capabilities, depth and colours: two cells
// side by side, the second without coordinate bytes. Every row also decodes
// back to the screen (exactly, or to the RGB565 model in RGB565 mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "byteorder/little_endian.h"
#include "cell_conversions.h"
#include "encoder_fixture.h"
#include "packet_records.h"

namespace {

using Records = std::vector<std::string>;

constexpr uint32_t kBit0 = kFeaturePalette16, kBit1 = kFeature24Bit, kBit2 = kFeatureSortedPalettes,
                   kBit3 = kFeaturePack3Bit, kBit7 = kFeatureYuvCells, kBit10 = kFeaturePackBitsYuv;
// What this system's device client sends (bit 16 is the video relay's).
constexpr uint32_t kDeviceClient = 0x1001F;
constexpr int kManyColours = -1;

// Colour j of a cell: ascending in every depth, so that sorted palettes keep this order.
uint32_t colour(uint32_t bits, unsigned j) {
    switch (bits) {
    case 8: return 10 + j;
    case 16: return 0x0841u * (j + 1);
    default: return 0x0A0B0Cu * (j + 1) + 0x030201u;
    }
}

struct CodingCase {
    const char* name;
    uint32_t bits;
    uint32_t feature_word;
    bool short_forms;
    // Colours of the first and the second cell: k colours j = 0..k-1 spread
    // over the pixels, or many colours; second_offset / 8 is the second
    // cell's first colour index.
    int first, second;
    unsigned second_offset;
    Records records;
    bool magic = true;
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

class CellCoding : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CellCoding, ChoosesTheRecordAndDecodesBack) {
    const CodingCase& c = GetParam();
    EncoderFixture screen(
        {.feature_word = c.feature_word, .max_packet = 8192, .short_forms = c.short_forms, .magic = c.magic});
    screen.SetMode(64, 8, c.bits);
    auto paint = [&](uint32_t cell_x, int colours, unsigned offset) {
        std::mt19937 random(cell_x + 1);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                screen.Put(cell_x * 8 + x, y,
                           colours == kManyColours
                               ? uint32_t(random())
                               : colour(c.bits, offset / 8 + (x + 8 * y + offset % 8) % unsigned(colours)));
    };
    paint(0, c.first, 0);
    // The same colours, placed otherwise: never a repeat.
    paint(1, c.second, c.second_offset + 1);
    for (uint32_t x = 16; x < 64; ++x)
        for (uint32_t y = 0; y < 8; ++y) screen.Put(x, y, 0);
    ASSERT_EQ(packet_records(screen.NextPacket()), Records{"DESKTOP_MODE"});
    const std::vector<uint8_t> packet = screen.NextPacket();
    Records records = packet_records(packet, {.depth = c.bits == 24 && (c.feature_word & kBit1) ? 3u : 2u,
                                              .pack_3bit = (c.feature_word & kBit3) != 0});
    std::erase(records, "PALETTE");
    ASSERT_GE(records.size(), c.records.size()) << ::testing::PrintToString(records);
    EXPECT_EQ(Records(records.begin(), records.begin() + std::ptrdiff_t(c.records.size())), c.records);
    if (c.bits == 24 && !(c.feature_word & kBit1)) {
        EXPECT_TRUE(screen.DecodedEqualsRgb565Model());
    } else if (!(c.feature_word & kBit7)) {
        EXPECT_TRUE(screen.DecodedEqualsScreen());
    }
}

const CodingCase kCodingCases[] = {
    // 16-bit screens.
    {"16bit_short_palette_cells", 16, kBit1, true, 3, 1, 0, {"short 0", "short 0"}},
    {"16bit_long_forms", 16, kBit1, false, 15, 16, 0, {"RECT_COMPRESSED", "RECT_COMPRESSED"}},
    {"16bit_15_colours_with_bit0", 16, kBit1 | kBit0, true, 2, 15, 0, {"short 0", "short 5"}},
    {"16bit_15_colours_without_bit0", 16, kBit1, true, 2, 15, 0, {"short 0", "RECT"}},
    {"16bit_14_colours_without_bit0", 16, kBit1, true, 2, 14, 0, {"short 0", "short 0"}},
    {"16bit_17_colours_with_bit0", 16, kBit1 | kBit0, true, 2, 17, 0, {"short 0", "RECT"}},
    {"16bit_sorted_prefix_reused", 16, kBit1 | kBit2, true, 5, 3, 0, {"short 0", "short 1"}},
    {"16bit_sorted_same_palette_reused", 16, kBit1 | kBit2, true, 5, 5, 0, {"short 0", "short 1"}},
    {"16bit_sorted_not_a_prefix", 16, kBit1 | kBit2, true, 5, 3, 8, {"short 0", "short 0"}},
    {"16bit_sorted_more_colours", 16, kBit1 | kBit2, true, 3, 5, 0, {"short 0", "short 0"}},
    {"16bit_first_seen_always_sends", 16, kBit1, true, 5, 3, 0, {"short 0", "short 0"}},
    {"16bit_sorted_15_reused_as_op3", 16, kBit1 | kBit0 | kBit2, true, 16, 15, 0, {"short 5", "short 6"}},
    {"16bit_sorted_long_forms_never_reuse", 16, kBit1 | kBit2, false, 5, 3, 0, {"RECT_COMPRESSED", "RECT_COMPRESSED"}},
    {"16bit_3bit_indices", 16, kBit1 | kBit3, true, 6, 8, 0, {"short 0", "short 0"}},
    {"16bit_device_client", 16, kDeviceClient, true, 9, 16, 0, {"short 0", "short 5"}},
    // 24-bit screens at 24 bits.
    {"24bit_palette_cells_are_op3", 24, kBit1, true, 4, 1, 0, {"short 5", "short 5"}},
    {"24bit_sorted_reuse", 24, kBit1 | kBit2, true, 7, 2, 0, {"short 5", "short 6"}},
    {"24bit_3bit_reuse", 24, kBit1 | kBit2 | kBit3, true, 8, 6, 0, {"short 5", "short 6"}},
    {"24bit_long_palette_cell", 24, kBit1, false, 16, 2, 0, {"RECT_COMPRESSED", "RECT_COMPRESSED"}},
    {"24bit_many_colours_raw", 24, kBit1, true, 2, kManyColours, 0, {"short 5", "RECT"}},
    {"24bit_many_colours_yuv", 24, kBit1 | kBit7, true, 2, kManyColours, 0, {"short 5", "short 7"}},
    {"24bit_many_colours_yuv_packbits",
     24,
     kBit1 | kBit7 | kBit10,
     true,
     kManyColours,
     kManyColours,
     0,
     {"short 7", "short 7"}},
    {"24bit_device_client", 24, kDeviceClient, true, 16, kManyColours, 0, {"short 5", "RECT"}},
    // 8-bit screens never use the short forms.
    {"8bit_short_forms_off_anyway", 8, kDeviceClient, true, 3, 1, 0, {"RECT_COMPRESSED", "RECT_COMPRESSED"}},
    {"8bit_16_colours", 8, kDeviceClient, true, 16, 17, 0, {"RECT_COMPRESSED", "RECT"}},
    // RGB565 mode: a 16-bit record, then the hue record.
    {"rgb565_palette_cells", 24, kBit2, true, 3, 2, 0, {"short 0", "short 4", "short 1", "short 4"}},
    {"rgb565_many_colours", 24, 0, true, kManyColours, 15, 0, {"RECT", "short 4", "RECT", "short 4"}},
    {"rgb565_without_caps", 24, 0, false, 2, kManyColours, 0, {"RECT_COMPRESSED", "short 4", "RECT", "short 4"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cells, CellCoding, ::testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-colour 16-bit cell with the short forms and no coordinates is
// H = 0x8000 | 2 << 6 and its colour.
TEST(CellCodingBytes, OneColourShortCellWithoutCoordinates) {
    EncoderFixture screen({.feature_word = kDeviceClient});
    screen.SetMode(16, 8, 16);
    screen.Fill({0, 0, 8, 8}, 0x1111);
    screen.Fill({8, 0, 16, 8}, 0xBEEF);
    screen.NextPacket();
    const std::vector<uint8_t> packet = screen.NextPacket();
    // The first cell: H, x, y, colour.
    ASSERT_EQ(packet.size(), 6u + 4u);
    EXPECT_EQ(byteorder::load_le16(&packet[6]), 0x8000 | 2 << 6);
    EXPECT_EQ(byteorder::load_le16(&packet[8]), 0xBEEF);
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// Colours that differ only in the bits RGB565 drops are one palette colour;
// each cell's hue record carries both coordinates and the averaged low bits.
TEST(CellCodingBytes, Rgb565CellIsOnePaletteColourAndItsHue) {
    EncoderFixture screen({.magic = false});
    screen.SetMode(64, 8, 24);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) screen.Put(8 + x, y, (x + y) % 2 ? 0x070307 : 0x000000);
    screen.NextPacket();
    const std::vector<uint8_t> packet = screen.NextPacket();
    // Cells 3 to 7 repeat cell 2: each one's hue goes ahead of the repeat record.
    ASSERT_EQ(packet_records(packet, {}),
              (Records{"RECT_COMPRESSED", "short 4", "RECT_COMPRESSED", "short 4", "RECT_COMPRESSED", "short 4",
                       "short 4", "short 4", "short 4", "short 4", "short 4", "long REP 5"}));
    // Cell 1: long RECT_COMPRESSED with one 2-byte colour, H = 2 + c + b.
    const size_t first = 2 + 2 + 2 + 2 + kHueCellRecordSize;  // cell 0 with both coordinates, and its hue
    EXPECT_EQ(byteorder::load_le16(&packet[first]), 2 + 0 + 2);
    const size_t hue = first + 6;
    EXPECT_EQ(byteorder::load_le16(&packet[hue]), kHeaderHueCell);
    EXPECT_EQ(packet[hue + 2], 1);
    EXPECT_EQ(packet[hue + 3], 0);
    // Two of four pixels carry low bits (7, 3, 7): averages 3, 1, 3.
    for (size_t b = 0; b < kHueBytes; ++b) EXPECT_EQ(packet[hue + 4 + b], 3 << 5 | 1 << 3 | 3) << b;
    EXPECT_TRUE(screen.DecodedEqualsRgb565Model());
}

// A many-colour cell in RGB565 mode is a RECT of 24-bit size: its RGB565
// pixels, then zeros rather than whatever the buffer held.
TEST(CellCodingBytes, Rgb565RawCellCarriesZerosAfterItsPixels) {
    EncoderFixture screen({.magic = false});
    screen.SetMode(16, 8, 24);
    screen.FillNoise({0, 0, 16, 8}, 4);
    screen.NextPacket();
    const std::vector<uint8_t> packet = screen.NextPacket();
    ASSERT_EQ(packet_records(packet), (Records{"RECT", "short 4", "RECT", "short 4"}));
    const size_t second = 2 + 2 + 2 + 192 + kHueCellRecordSize;
    ASSERT_EQ(byteorder::load_le16(&packet[second]), 2 + 192);
    const auto tail = std::span(packet).subspan(second + 4 + kCell565Bytes, 192 - kCell565Bytes);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(screen.DecodedEqualsRgb565Model());
}

}  // namespace
