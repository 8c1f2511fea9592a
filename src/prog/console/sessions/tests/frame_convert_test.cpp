// Frame-buffer pixels into the viewer's image: every depth pair, at a width
// whose rows carry padding, with the padding poisoned so a row that starts
// at the wrong place shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/sessions/device_view.h"
#include "kdrv/vdev_layout.h"

namespace {

constexpr uint32_t kWidth = 19;  // neither a multiple of 16 nor of 4
constexpr uint32_t kHeight = 3;
constexpr uint8_t kPoison = 0xEE;
constexpr uint8_t kUntouched = 0x5A;

struct PixelCase {
    const char* name;
    int source_bits;
    int depth;
    std::vector<uint8_t> source_pixel;  // bytes as the frame buffer holds them
    std::vector<uint8_t> image_pixel;   // bytes the image must hold
};

class ConvertFrameCase : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ConvertFrameCase, EveryPixelOfEveryRowConverts) {
    const PixelCase& c = GetParam();
    const uint32_t source_pitch = vdev_frame_pitch(kWidth, c.source_bits);
    std::vector<uint8_t> source(size_t{source_pitch} * kHeight, kPoison);
    for (uint32_t row = 0; row < kHeight; ++row)
        for (uint32_t x = 0; x < kWidth; ++x)
            std::copy(c.source_pixel.begin(), c.source_pixel.end(),
                      source.begin() + row * source_pitch + x * c.source_pixel.size());

    const size_t out_bytes = c.image_pixel.size();
    const uint32_t image_pitch = (kWidth * out_bytes + 3) & ~3u;
    std::vector<uint8_t> image(size_t{image_pitch} * kHeight, kUntouched);
    DeviceView::ConvertFrame(source.data(), source_pitch, c.source_bits, image.data(), image_pitch, c.depth, kWidth,
                             kHeight);

    for (uint32_t row = 0; row < kHeight; ++row) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* got = image.data() + row * image_pitch + x * out_bytes;
            ASSERT_EQ(std::vector<uint8_t>(got, got + out_bytes), c.image_pixel) << "row " << row << " x " << x;
        }
        // The image's own row padding is not written.
        for (size_t at = kWidth * out_bytes; at < image_pitch; ++at)
            EXPECT_EQ(image[row * image_pitch + at], kUntouched);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DepthPairs, ConvertFrameCase,
    ::testing::Values(
        // 5-6-5 words are copied as they are.
        PixelCase{"Same16", 16, 16, {0x34, 0xA2}, {0x34, 0xA2}},
        // Blue, green, red bytes gain an opaque fourth byte.
        PixelCase{"Same24", 24, 24, {0x12, 0x34, 0x56}, {0x12, 0x34, 0x56, 0xFF}},
        // 0xF81F: red 31, green 0, blue 31; 0x07E0: green 63.
        PixelCase{"Words16To24Magenta", 16, 24, {0x1F, 0xF8}, {0xF8, 0x00, 0xF8, 0xFF}},
        PixelCase{"Words16To24Green", 16, 24, {0xE0, 0x07}, {0x00, 0xFC, 0x00, 0xFF}},
        // blue 0x08 -> 1, green 0x80 -> 32, red 0xFF -> 31: 0xFC01.
        PixelCase{"Bytes24To16", 24, 16, {0x08, 0x80, 0xFF}, {0x01, 0xFC}},
        // Any other pair leaves the image alone.
        PixelCase{"Bytes24OnDepth8", 24, 8, {0x08, 0x80, 0xFF}, {kUntouched}},
        PixelCase{"Words16OnDepth32", 16, 32, {0x1F, 0xF8}, {kUntouched, kUntouched, kUntouched, kUntouched}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
