// Round trips of the lossy paths through the reference decoder: RGB565 mode
// must give exactly its reduction model; YUV and JPEG cells must stay within
// a PSNR bound on gradients and on photo-like frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "encoder_fixture.h"

namespace {

constexpr uint32_t kDeviceClient = 0x1001F;
constexpr uint32_t kYuv = kDeviceClient | kFeatureYuvCells | kFeaturePackBitsYuv;
constexpr uint32_t kJpeg = kYuv | kFeatureJpegCells;

enum class Picture { kGradient, kPhoto };

uint8_t clamp_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// Smooth colour over the screen; photo-like adds grain and sharp-edged shapes.
void paint(EncoderFixture& screen, const EncoderRect& r, Picture picture, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0.0, 6.0);
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            double p0 = 128 + 100 * std::sin(x / 37.0 + y / 53.0 + seed);
            double p1 = 128 + 100 * std::cos(x / 29.0 - y / 41.0);
            double p2 = 255.0 * (x + y) / (screen.Width() + screen.Height());
            if (picture == Picture::kPhoto) {
                if ((x / 90 + y / 70) % 3 == 0) p1 = 255 - p1;
                p0 += grain(random);
                p1 += grain(random);
                p2 += grain(random);
            }
            uint8_t* p = screen.Pixel(uint32_t(x), uint32_t(y));
            p[0] = clamp_byte(p0);
            p[1] = clamp_byte(p1);
            p[2] = clamp_byte(p2);
        }
    screen.Encoder().AddDirtyRect(r);
}

struct LossyCase {
    const char* name;
    uint32_t width, height;
    bool magic;
    uint32_t feature_word;
    Picture picture;
    double min_psnr;  // 0: exact against the RGB565 model
};

void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name; }

class LossyRoundTrip : public ::testing::TestWithParam<LossyCase> {};

// A whole frame, then changes of every kind over it, each drained and compared.
TEST_P(LossyRoundTrip, DecodedScreenMeetsItsBound) {
    const LossyCase& c = GetParam();
    EncoderFixture screen({.feature_word = c.feature_word, .max_packet = 65536, .magic = c.magic});
    screen.SetMode(c.width, c.height, 24);
    std::mt19937 random(c.width + c.feature_word);
    auto check = [&](int step) {
        if (c.min_psnr == 0) {
            ASSERT_TRUE(screen.DecodedEqualsRgb565Model()) << "step " << step;
        } else {
            const double psnr = screen.DecodedPsnr();
            ASSERT_GE(psnr, c.min_psnr) << "step " << step;
            ASSERT_LT(psnr, 99.0) << "step " << step << ": nothing went a lossy way";
        }
    };
    paint(screen, {0, 0, int32_t(c.width), int32_t(c.height)}, c.picture, 1);
    screen.Drain();
    ASSERT_FALSE(::testing::Test::HasFailure());
    check(0);
    for (int step = 1; step <= 6; ++step) {
        const int32_t w = int32_t(8 + random() % 300), h = int32_t(8 + random() % 200);
        const int32_t x = int32_t(random() % (c.width - uint32_t(w))), y = int32_t(random() % (c.height - uint32_t(h)));
        if (step % 2) {
            paint(screen, {x, y, x + w, y + h}, c.picture, unsigned(step));
        } else {
            screen.Draw({x, y, x + w, y + h}, uint32_t(random()) & 0xFFFFFF);
        }
        screen.Drain();
        ASSERT_FALSE(::testing::Test::HasFailure());
        check(step);
    }
    if (c.feature_word & kFeatureJpegCells) {
        EXPECT_GT(screen.JpegBlocks(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LossyRoundTrip,
    ::testing::Values(LossyCase{"rgb565_without_caps_photo", 640, 480, false, 0, Picture::kPhoto, 0},
                      LossyCase{"rgb565_sorted_short_gradient", 1366, 768, true, 0x1D, Picture::kGradient, 0},
                      LossyCase{"rgb565_sorted_short_photo", 640, 480, true, 0x1D, Picture::kPhoto, 0},
                      LossyCase{"yuv_gradient", 1366, 768, true, kYuv, Picture::kGradient, 35},
                      LossyCase{"yuv_photo", 640, 480, true, kYuv, Picture::kPhoto, 30},
                      LossyCase{"yuv_unpacked_photo", 640, 480, true, kYuv & ~kFeaturePackBitsYuv, Picture::kPhoto, 30},
                      LossyCase{"jpeg_gradient", 1366, 768, true, kJpeg, Picture::kGradient, 30},
                      LossyCase{"jpeg_photo_padded", 640, 480, true, kJpeg | kFeatureJpegPadding, Picture::kPhoto, 30},
                      LossyCase{"jpeg_photo_full_hd", 1920, 1080, true, kJpeg, Picture::kPhoto, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen of a device with JPEG cells, its first frame sent.
class JpegCellsBlocks : public ::testing::Test {
protected:
    void Start(uint32_t width, uint32_t height) {
        screen_.SetMode(width, height, 24);
        screen_.Drain();
    }
    EncoderFixture screen_{{.feature_word = kJpeg, .max_packet = 65536}};
};

// A full-screen photo needs several JPEG cells blocks: the scan stops before
// a block outgrows what the link sends, and continues in the next packet.
TEST_F(JpegCellsBlocks, LargeChangeSpreadsOverBlocksWithinTheLimit) {
    Start(1920, 1080);
    paint(screen_, {0, 0, 1920, 1080}, Picture::kPhoto, 3);
    size_t blocks = 0;
    for (int round = 0; round < 1000; ++round) {
        const bool packet = !screen_.NextPacket().empty();
        const std::vector<uint8_t> block = screen_.NextJpegBlock();
        if (!packet && block.empty()) break;
        if (!block.empty()) ++blocks;
        ASSERT_LE(block.size(), 2 + 4 + kJpegCellsBodyMax);
    }
    EXPECT_GT(blocks, 1u);
    EXPECT_GE(screen_.DecodedPsnr(), 30.0);
}

// A block that cannot be written loses no cell: its cells are sent again.
TEST_F(JpegCellsBlocks, FailedBlockMarksItsCellsToBeSentAgain) {
    Start(64, 16);
    paint(screen_, {8, 0, 32, 8}, Picture::kPhoto, 5);
    screen_.NextPacket();
    std::vector<uint8_t> too_small(64);
    EXPECT_EQ(screen_.Encoder().BuildJpegCellsBlock(too_small), 0);
    for (size_t cell = 1; cell <= 3; ++cell) EXPECT_EQ(screen_.CellMap()[cell], kCellSend) << cell;
    EXPECT_EQ(screen_.CellMap()[0], kCellUnchanged);
    screen_.Drain();
    EXPECT_EQ(screen_.JpegBlocks(), 1u);
    EXPECT_GE(screen_.DecodedPsnr(), 30.0);
}

// Cells queued ahead of a copy are coded in the copy's own passes: were they
// left for a JPEG cells block, the device would copy stale pixels first.
TEST_F(JpegCellsBlocks, CopySourceCellsGoAheadOfTheCopy) {
    Start(320, 240);
    paint(screen_, {0, 0, 160, 64}, Picture::kPhoto, 7);
    // The host moves the pixels at once; the copy notice follows.
    for (uint32_t y = 0; y < 64; ++y) std::memmove(screen_.Pixel(0, 128 + y), screen_.Pixel(0, y), 160 * 3);
    ASSERT_TRUE(screen_.Encoder().CopyRect({0, 128, 160, 192}, 0, 0));
    screen_.Drain();
    EXPECT_EQ(screen_.JpegBlocks(), 0u);
    EXPECT_GE(screen_.DecodedPsnr(), 30.0);
}

}  // namespace
