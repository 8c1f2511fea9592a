// Screen-to-screen copies: refused when they cannot be sent soundly (the
// caller then marks the destination), otherwise queued behind the source's
// pending cells in the ready-packet ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "encoder_fixture.h"
#include "packet_records.h"

namespace {

using Records = std::vector<std::string>;

constexpr uint32_t kPacing = kFeature24Bit | kFeaturePacing;

// What the host did before it reported the copy: the pixels moved.
void move_pixels(EncoderFixture& screen, const EncoderRect& d, int32_t sx, int32_t sy) {
    const size_t bytes = size_t(d.x1 - d.x0) * screen.BytesPerPixel();
    const int32_t h = d.y1 - d.y0;
    auto row = [&](int32_t r) {
        std::memmove(screen.Pixel(uint32_t(d.x0), uint32_t(d.y0 + r)), screen.Pixel(uint32_t(sx), uint32_t(sy + r)),
                     bytes);
    };
    if (d.y0 > sy)
        for (int32_t r = h; r-- > 0;) row(r);
    else
        for (int32_t r = 0; r < h; ++r) row(r);
}

struct HoldOffCase {
    uint32_t feature_word;
    uint32_t since_reset_ms;
    bool accepted;
};

class CopyHoldOff : public ::testing::TestWithParam<HoldOffCase> {};

// Measured from Reset: 50 ms, or 20 ms with feature bits 1 and 4 together.
TEST_P(CopyHoldOff, CopiesSoonAfterResetAreRefused) {
    EncoderFixture screen({.feature_word = GetParam().feature_word});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.SinceReset(GetParam().since_reset_ms);
    EXPECT_EQ(screen.Encoder().CopyRect({0, 0, 8, 8}, 16, 16), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Windows, CopyHoldOff,
                         ::testing::Values(HoldOffCase{kFeature24Bit, 49, false}, HoldOffCase{kFeature24Bit, 50, true},
                                           HoldOffCase{kFeaturePacing, 49, false}, HoldOffCase{kPacing, 19, false},
                                           HoldOffCase{kPacing, 20, true}, HoldOffCase{kPacing, 0xFFFFFFF0u, true}));

struct BadCopy {
    const char* name;
    EncoderRect destination;
    int32_t source_x, source_y;
};

class CopyOffScreen : public ::testing::TestWithParam<BadCopy> {};

// The shadow move and the device's copy stay on the screen: a copy that
// leaves it is refused and its destination goes the ordinary way.
TEST_P(CopyOffScreen, IsRefusedAndTheScreenStaysRight) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.FillNoise({0, 0, 320, 200}, 3);
    screen.Drain();
    const BadCopy& c = GetParam();
    EXPECT_FALSE(screen.Encoder().CopyRect(c.destination, c.source_x, c.source_y));
    screen.Encoder().AddDirtyRect(c.destination);
    EXPECT_TRUE(screen.NextPacket().empty());
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

INSTANTIATE_TEST_SUITE_P(Rects, CopyOffScreen,
                         ::testing::Values(BadCopy{"destination_left_of_screen", {-8, 0, 8, 8}, 100, 100},
                                           BadCopy{"destination_past_right_edge", {310, 0, 330, 8}, 0, 0},
                                           BadCopy{"destination_past_bottom", {0, 190, 8, 201}, 0, 0},
                                           BadCopy{"source_above_screen", {0, 0, 8, 8}, 0, -1},
                                           BadCopy{"source_past_right_edge", {0, 0, 16, 8}, 305, 0},
                                           BadCopy{"inverted", {16, 16, 8, 8}, 0, 0},
                                           BadCopy{"empty", {16, 16, 16, 24}, 0, 0},
                                           BadCopy{"overflowing_size", {INT32_MIN, 0, INT32_MAX, 8}, 0, 0},
                                           BadCopy{"overflowing_source", {0, 0, 8, 8}, INT32_MAX - 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A terminal scrolls and prints the next line before the copy notice is
// processed: that line must still reach the device.
TEST(CopyRect, DrawingIntoTheDestinationBeforeTheCopyIsProcessedIsSent) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.FillNoise({0, 0, 320, 200}, 4);
    screen.Drain();
    const EncoderRect dest{0, 0, 320, 184};
    move_pixels(screen, dest, 0, 16);
    screen.Draw({0, 176, 320, 200}, 0x0F0F);   // the vacated strip
    screen.Draw({40, 170, 200, 178}, 0x7777);  // the new line, partly inside the destination
    ASSERT_TRUE(screen.Encoder().CopyRect(dest, 0, 16));
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// A downward copy overlaps itself; both the device and the shadow must move
// the bottom rows first.
TEST(CopyRect, OverlappingDownwardAndSidewaysCopiesMatchTheHost) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 24);
    screen.FillNoise({0, 0, 320, 200}, 5);
    screen.Drain();
    for (const auto& [d, sx, sy] : {std::tuple{EncoderRect{10, 13, 300, 190}, 10, 5},
                                    {EncoderRect{20, 40, 310, 60}, 13, 40},
                                    {EncoderRect{0, 0, 300, 150}, 17, 29}}) {
        move_pixels(screen, d, sx, sy);
        ASSERT_TRUE(screen.Encoder().CopyRect(d, sx, sy));
        EXPECT_EQ(packet_records(screen.NextPacket()), Records{"SCOPYRECT"});
        // The moved shadow matches the host, so no cell is sent again.
        EXPECT_TRUE(screen.NextPacket().empty());
        EXPECT_TRUE(screen.DecodedEqualsScreen());
    }
}

struct PendingCase {
    const char* name;
    uint32_t feature_word;
    uint32_t bits;
    bool accepted;
};

class CopyPendingSource : public ::testing::TestWithParam<PendingCase> {};

// 600 changed cells under the source: over the limit of 512 without pacing;
// with pacing (2048, 64 entries) they go ahead of the copy in ready packets,
// unless the ring fills on the way. Either way the device ends up right.
TEST_P(CopyPendingSource, PendingCellsGoFirstOrTheCopyIsRefused) {
    const PendingCase& c = GetParam();
    EncoderFixture screen({.feature_word = c.feature_word, .max_packet = 1400});
    screen.SetMode(640, 480, c.bits);
    screen.Drain();
    const EncoderRect source{0, 0, 240, 160};  // 30 x 20 cells
    screen.FillNoise(source, 6);
    screen.Encoder().AddDirtyRect(source);
    const EncoderRect dest{320, 240, 560, 400};
    move_pixels(screen, dest, 0, 0);
    EXPECT_EQ(screen.Encoder().CopyRect(dest, 0, 0), c.accepted);
    if (!c.accepted) screen.Encoder().AddDirtyRect(dest);
    std::vector<Records> packets;
    for (std::vector<uint8_t> p = screen.NextPacket(); !p.empty(); p = screen.NextPacket())
        packets.push_back(packet_records(p));
    EXPECT_TRUE(screen.DecodedEqualsScreen());
    if (c.accepted) {
        size_t copy_packet = 0;
        while (copy_packet < packets.size() && packets[copy_packet].back() != "SCOPYRECT") ++copy_packet;
        ASSERT_LT(copy_packet, packets.size());
        EXPECT_GT(copy_packet, 10u) << "the source's cells go first";
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, CopyPendingSource,
                         ::testing::Values(PendingCase{"over_512_without_pacing", kFeature24Bit, 8, false},
                                           PendingCase{"queued_with_pacing", kPacing, 8, true},
                                           PendingCase{"ring_fills_with_pacing", kPacing, 24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With 15 packets waiting in a 16-entry ring a further copy is refused; the
// waiting packets go out one per call before any new cell.
TEST(CopyRect, FullRingRefusesAndDrainsInOrder) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.FillNoise({0, 0, 320, 200}, 8);
    screen.Drain();
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(screen.Encoder().CopyRect({0, 0, 8, 8}, 8 * i, 100)) << i;
    EXPECT_FALSE(screen.Encoder().CopyRect({0, 0, 8, 8}, 0, 100));
    screen.Draw({100, 100, 108, 108}, 0x1111);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(packet_records(screen.NextPacket()), Records{"SCOPYRECT"}) << i;
    // Then cells only: the drawing, and the destination, which the host never moved.
    const Records cells = packet_records(screen.NextPacket());
    EXPECT_FALSE(cells.empty());
    EXPECT_EQ(std::count(cells.begin(), cells.end(), "SCOPYRECT"), 0);
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// When a copy pass has too little room for a single cell, the source's
// pending cells would never go ahead of the copy: the copy is refused.
TEST(CopyRect, PassWithoutRoomForAPendingCellRefusesTheCopy) {
    // 16-bit cells need 175 bytes beyond the reserve: a 242-byte packet holds
    // one, a copy pass (6 bytes less) none.
    EncoderFixture screen({.max_packet = 242});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.Draw({0, 0, 8, 8}, 0x2222);
    const EncoderRect dest{100, 100, 108, 108};
    move_pixels(screen, dest, 0, 0);
    EXPECT_FALSE(screen.Encoder().CopyRect(dest, 0, 0));
    screen.Encoder().AddDirtyRect(dest);
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// The device must know the new mode before a copy in it.
TEST(CopyRect, RefusedWhileTheDesktopModeIsPending) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.SetMode(640, 480, 16);
    EXPECT_FALSE(screen.Encoder().CopyRect({400, 0, 408, 8}, 0, 0));
    screen.Drain();
    EXPECT_TRUE(screen.Encoder().CopyRect({400, 0, 408, 8}, 0, 0));
}

}  // namespace
