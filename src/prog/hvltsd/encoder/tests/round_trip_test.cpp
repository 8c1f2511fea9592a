// Random drawing, scrolls and mode changes, as a session's display produces
// them; after each drain the reference decoder must show the frame buffer
// exactly, with no packet beyond the device's packet size.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "encoder_fixture.h"

namespace {

struct Mode {
    uint32_t width, height, bits;
};

struct RoundTripCase {
    const char* name;
    Mode first;
    uint32_t feature_word;
    uint32_t max_packet;
    unsigned seed;
    bool short_forms = true;
    uint16_t cell_size = 0;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure output instead of the struct's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// 1366 is no multiple of 8: 170 cells of 8 pixels cover 1360 columns, so the last 6 fall in a cell
// that reaches past the visible edge.
constexpr Mode kModes[] = {{1920, 1080, 8}, {1920, 1080, 16}, {1920, 1080, 24},
                           {1366, 768, 8},  {1366, 768, 16},  {1366, 768, 24}};
constexpr uint32_t kPacing = kFeature24Bit | kFeaturePacing;
// What this system's device client sends: palette cells of up to 16 colours,
// 24 bits, sorted palettes with reuse, 3-bit indices, pacing (bit 16 is the relay's).
constexpr uint32_t kDeviceClient = 0x1001F;

class EncoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    EncoderRoundTrip()
        : screen_({.feature_word = GetParam().feature_word,
                   .max_packet = GetParam().max_packet,
                   .cell_size = GetParam().cell_size,
                   .short_forms = GetParam().short_forms}) {}

    // Gives 0 to below - 1. `below` must be at least 1, since 0 would wrap the upper bound to the
    // largest uint32_t.
    uint32_t Random(uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(random_); }
    // Masks the random value to the bytes of one pixel, for instance to 0xFFFFFF at 3 bytes. The
    // shift holds for up to 3 bytes, which the 24-bit limit of kModes respects.
    uint32_t Colour() { return uint32_t(random_()) & ((1u << (8 * screen_.BytesPerPixel())) - 1); }
    // Picks the size first and then a position that keeps the rectangle on the screen. The + 1
    // lets it touch the far edge: at width 1366 and w = 300, x runs from 0 to 1066 and x1 reaches
    // at most 1366. The limits must not exceed the mode's size, or the unsigned subtraction wraps.
    EncoderRect RandomRect(uint32_t max_w, uint32_t max_h) {
        const int32_t w = int32_t(1 + Random(max_w)), h = int32_t(1 + Random(max_h));
        const int32_t x = int32_t(Random(mode_.width - uint32_t(w) + 1)),
                      y = int32_t(Random(mode_.height - uint32_t(h) + 1));
        return {x, y, x + w, y + h};
    }

    void SetMode(const Mode& mode) {
        mode_ = mode;
        screen_.SetMode(mode.width, mode.height, mode.bits);
        // Pixels of 8 bits are palette indices, so each switch to such a mode also brings 256 new
        // random colours.
        if (mode.bits == 8) {
            std::vector<uint32_t> palette(256);
            for (uint32_t& entry : palette) entry = uint32_t(random_()) & 0xFFFFFF;
            screen_.Encoder().SetPalette(0, palette);
        }
        screen_.Encoder().MoveCursor(int32_t(mode.width / 2), int32_t(mode.height / 2), true);
    }

    void DrawRects() {
        for (uint32_t n = 1 + Random(6); n > 0; --n) screen_.Draw(RandomRect(300, 200), Colour());
    }
    // Content of many colours, as a photo or text gives.
    void DrawNoise() {
        const EncoderRect r = RandomRect(200, 120);
        screen_.FillNoise(r, unsigned(random_()));
        screen_.Encoder().AddDirtyRect(r);
    }
    void DrawPixels() {
        for (uint32_t n = 1 + Random(200); n > 0; --n) {
            const int32_t x = int32_t(Random(mode_.width)), y = int32_t(Random(mode_.height));
            screen_.Draw({x, y, x + 1, y + 1}, uint32_t(random_()));
        }
    }
    // A scroll as the host performs it: the frame buffer moves at once, new
    // content is drawn into the vacated strip and, sometimes, into the
    // destination; the copy notice reaches the encoder after all of that.
    void Scroll() {
        // Rows are half-open. With an area of rows 100 to 200 and dy = 30, dest is 130 to 200, sy
        // is 100 and the vacated strip is 100 to 130; with dy = -30, dest is 100 to 170, sy is 130
        // and the strip is 170 to 200.
        const EncoderRect area = RandomRect(mode_.width, mode_.height);
        const int32_t h = area.y1 - area.y0;
        // A single row leaves no distance to scroll, and Random(h - 1) below would be called with
        // 0.
        if (h < 2) return;
        const int32_t dy = int32_t(1 + Random(uint32_t(h - 1))) * (Random(2) ? 1 : -1);
        const EncoderRect dest{area.x0, dy > 0 ? area.y0 + dy : area.y0, area.x1, dy > 0 ? area.y1 : area.y1 + dy};
        const int32_t sy = dy > 0 ? area.y0 : area.y0 - dy;
        const size_t row_bytes = size_t(area.x1 - area.x0) * screen_.BytesPerPixel();
        auto move_row = [&](int32_t r) {
            std::memmove(screen_.Pixel(uint32_t(dest.x0), uint32_t(dest.y0 + r)),
                         screen_.Pixel(uint32_t(area.x0), uint32_t(sy + r)), row_bytes);
        };
        // Source and destination overlap, so the rows are moved from the end the scroll heads for.
        // Moving down by 1 from the top would overwrite row 1 before it is read and smear row 0
        // over the whole area.
        if (dy > 0)
            for (int32_t r = dest.y1 - dest.y0; r-- > 0;) move_row(r);
        else
            for (int32_t r = 0; r < dest.y1 - dest.y0; ++r) move_row(r);
        const EncoderRect vacated = dy > 0 ? EncoderRect{area.x0, area.y0, area.x1, area.y0 + dy}
                                           : EncoderRect{area.x0, area.y1 + dy, area.x1, area.y1};
        screen_.Draw(vacated, Colour());
        if (Random(2)) {
            const int32_t x = dest.x0 + int32_t(Random(uint32_t(dest.x1 - dest.x0)));
            const int32_t y = dest.y0 + int32_t(Random(uint32_t(dest.y1 - dest.y0)));
            // Clipped to dest, this patch of up to 12 x 3 pixels makes the frame buffer differ
            // from what the copy alone would give there.
            screen_.Draw({x, y, std::min(x + 12, dest.x1), std::min(y + 3, dest.y1)}, Colour());
        }
        // A refused copy leaves the moved pixels unannounced, so the destination is reported as
        // changed instead. Without that the decoder would keep showing the old content.
        if (screen_.Encoder().CopyRect(dest, area.x0, sy)) {
            ++copies_;
        } else {
            screen_.Encoder().AddDirtyRect(dest);
        }
    }

    EncoderFixture screen_;
    // A fixed seed per case makes a failing sequence repeatable with the same standard library.
    std::mt19937 random_{GetParam().seed};
    Mode mode_{};
    size_t copies_ = 0;
};

TEST_P(EncoderRoundTrip, DecodesToTheFrameBufferAfterEveryDrain) {
    SetMode(GetParam().first);
    // The fill writes straight into the frame buffer, so the encoder learns of it only through the
    // full-screen dirty rectangle that follows.
    std::fill(screen_.FrameBuffer().begin(), screen_.FrameBuffer().end(), 0x5A);
    screen_.Encoder().AddDirtyRect({0, 0, int32_t(mode_.width), int32_t(mode_.height)});
    for (int step = 0; step < 40; ++step) {
        // Of 20 equally likely values, 1 changes the mode, 4 draw rectangles, 3 draw noise, 4 draw
        // pixels and 8 scroll.
        const uint32_t pick = Random(20);
        if (pick == 0) {
            SetMode(kModes[Random(std::size(kModes))]);
        } else if (pick < 5) {
            DrawRects();
        } else if (pick < 8) {
            DrawNoise();
        } else if (pick < 12) {
            DrawPixels();
        } else {
            // Up to three scrolls pile up before one drain, so a later copy may read from an area
            // that an earlier one has moved or drawn over.
            for (uint32_t n = 1 + Random(3); n > 0; --n) Scroll();
        }
        if (Random(4) == 0)
            screen_.Encoder().MoveCursor(int32_t(Random(mode_.width)), int32_t(Random(mode_.height)), true);
        screen_.Drain();
        // A fatal assertion inside a helper returns from that helper only, so failures recorded
        // during the step are checked here to end the test at the step that caused them.
        ASSERT_FALSE(HasFailure()) << "step " << step;
        ASSERT_TRUE(screen_.DecodedEqualsScreen()) << "step " << step;
    }
    EXPECT_GT(copies_, 0u) << "no copy was ever accepted: the seed tests nothing of the copy path";
}

// Each row fixes only the starting mode, as later steps may switch to any of kModes. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, EncoderRoundTrip,
    ::testing::Values(
        RoundTripCase{"hd_8bit_pacing", {1920, 1080, 8}, kPacing, 0, 11},
        RoundTripCase{"hd_16bit", {1920, 1080, 16}, kFeature24Bit, 1400, 12},
        RoundTripCase{"hd_24bit_large_packets", {1920, 1080, 24}, kPacing, 65536, 13},
        RoundTripCase{"wxga_8bit", {1366, 768, 8}, kFeature24Bit, 1400, 14},
        RoundTripCase{"wxga_16bit_pacing", {1366, 768, 16}, kPacing, 4000, 15},
        RoundTripCase{"wxga_24bit", {1366, 768, 24}, kFeature24Bit, 1400, 16},
        RoundTripCase{"device_client_hd_24bit", {1920, 1080, 24}, kDeviceClient, 65536, 17},
        RoundTripCase{"device_client_wxga_16bit", {1366, 768, 16}, kDeviceClient, 65536, 18},
        RoundTripCase{"device_client_wxga_8bit", {1366, 768, 8}, kDeviceClient, 65536, 19},
        RoundTripCase{"sorted_4bit_small_packets", {1366, 768, 16}, kFeature24Bit | kFeatureSortedPalettes, 1400, 20},
        RoundTripCase{"sorted_long_forms", {1920, 1080, 24}, kDeviceClient, 8192, 21, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
