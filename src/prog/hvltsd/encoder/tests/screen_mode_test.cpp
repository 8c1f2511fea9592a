// Modes come from a segment other processes write: each is checked against
// the depths the encoder codes, the cell grid, the state map and the frame
// buffer before the encoder reads a byte with it.
#include <gtest/gtest.h>

#include "encoder_fixture.h"
#include "packet_records.h"
#include "screen_geometry.h"

namespace {

struct GeometryCase {
    const char* name;
    uint32_t width, height, bits, cell;
    size_t map_bytes, frame_bytes;
    bool accepted;
    size_t pitch;
    uint32_t columns, rows;
};

class ScreenGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ScreenGeometryTable, AcceptsOnlyModesTheBuffersHold) {
    const GeometryCase& c = GetParam();
    std::string why;
    const auto g = make_screen_geometry(c.width, c.height, c.bits, {c.cell, c.map_bytes, c.frame_bytes}, why);
    ASSERT_EQ(g.has_value(), c.accepted) << why;
    if (!g) {
        EXPECT_FALSE(why.empty());
        return;
    }
    EXPECT_EQ(g->pitch, c.pitch);
    EXPECT_EQ(g->columns, c.columns);
    EXPECT_EQ(g->rows, c.rows);
    EXPECT_LE(g->ReadExtent(), c.frame_bytes);
    EXPECT_GE(g->ShadowBytes(), g->ReadExtent());
}

constexpr size_t kMap = 61440, kBig = 16 << 20;
// 1366 x 768 x 24: whole cells read 171 x 8 pixels of the last cell row, 4 bytes past the last visible row.
constexpr size_t kWxga24Extent = (768 - 1) * size_t{4100} + 171 * 24;

INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenGeometryTable,
    ::testing::Values(
        GeometryCase{"wxga_24", 1366, 768, 24, 8, kMap, kBig, true, 4100, 171, 96},
        GeometryCase{"wxga_8", 1366, 768, 8, 8, kMap, kBig, true, 1368, 171, 96},
        GeometryCase{"hd_16", 1920, 1080, 16, 8, kMap, kBig, true, 3840, 240, 135},
        GeometryCase{"frame_buffer_exactly_whole_cells", 1366, 768, 24, 8, kMap, kWxga24Extent, true, 4100, 171, 96},
        GeometryCase{"frame_buffer_one_byte_short", 1366, 768, 24, 8, kMap, kWxga24Extent - 1, false, 0, 0, 0},
        GeometryCase{"hd_24_in_5_mib", 1920, 1080, 24, 8, kMap, 5 << 20, false, 0, 0, 0},
        GeometryCase{"depth_32", 1024, 768, 32, 8, kMap, kBig, false, 0, 0, 0},
        GeometryCase{"depth_0", 1024, 768, 0, 8, kMap, kBig, false, 0, 0, 0},
        GeometryCase{"portrait", 768, 1024, 16, 8, kMap, kBig, false, 0, 0, 0},
        GeometryCase{"empty", 0, 0, 16, 8, kMap, kBig, false, 0, 0, 0},
        GeometryCase{"257_columns", 2056, 600, 8, 8, kMap, kBig, false, 0, 0, 0},
        GeometryCase{"256_columns", 2048, 600, 8, 8, kMap, kBig, true, 2048, 256, 75},
        GeometryCase{"257_rows_of_big_cells", 8224, 8224, 8, 32, 1 << 20, size_t{1} << 40, false, 0, 0, 0},
        GeometryCase{"state_map_too_small", 1920, 1080, 16, 8, 240 * 135 - 1, kBig, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An unsupported mode sends nothing and refuses copies; the next good one
// starts over with a desktop mode record.
TEST(ScreenEncoderModes, UnsupportedModeSendsNothingUntilAGoodOne) {
    for (const auto& [w, h, bits] :
         {std::tuple{640u, 480u, 32u}, {480u, 640u, 16u}, {70000u, 10u, 8u}, {1920u, 1080u, 24u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
        EncoderFixture small({}, 1 << 20);
        small.SetMode(w, h, bits);
        small.Encoder().AddDirtyRect({0, 0, 100, 100});
        EXPECT_FALSE(small.Encoder().CopyRect({0, 0, 10, 10}, 20, 20));
        EXPECT_TRUE(small.NextPacket().empty());
        small.SetMode(320, 200, 8);
        EXPECT_EQ(packet_records(small.NextPacket()), std::vector<std::string>{"DESKTOP_MODE"});
        small.Drain();
        EXPECT_TRUE(small.DecodedEqualsScreen());
    }
}

// RGB565 and hue cells cover 8 x 8 pixels only: with other cells a 24-bit
// screen without feature bit 1 is refused rather than sent wrongly.
TEST(ScreenEncoderModes, Rgb565ModeNeedsEightPixelCells) {
    EncoderFixture screen({.feature_word = 0, .cell_size = 16});
    screen.SetMode(640, 480, 24);
    EXPECT_TRUE(screen.NextPacket().empty());
    screen.SetMode(640, 480, 16);
    EXPECT_EQ(packet_records(screen.NextPacket()), std::vector<std::string>{"DESKTOP_MODE"});
}

TEST(ScreenEncoderModes, SetModeBeforeInitIsIgnored) {
    std::vector<uint8_t> frame(1 << 20), map(4096);
    ScreenEncoder encoder([] { return 0u; });
    encoder.Reset(map.data(), frame.data(), map.size(), frame.size());
    encoder.SetMode(320, 200, 16);
    std::vector<uint8_t> out(1400);
    EXPECT_EQ(encoder.BuildPacket(out), 0);
    EXPECT_THROW(encoder.Reset(nullptr, frame.data(), map.size(), frame.size()), int);
}

}  // namespace
