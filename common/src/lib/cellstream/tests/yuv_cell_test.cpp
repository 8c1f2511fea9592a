/*
 * Round-trips 8 x 8 pixel cells through the YUV cell message and bounds the colour error. Each
 * test converts source pixels with to_yuv, writes them with the fixture's writer, sends the
 * message and compares the decoder's frame with the source. SetMode comes before the first cell,
 * because it gives the decoder the frame that cells land in.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cell_picture.h"
#include "picture_quality.h"
#include "stream_fixture.h"

namespace {

using Pixels = CellPixels;

// The encoder's conversion: luma per pixel, two chroma values per 2 x 2 block.
std::array<uint8_t, kYuvCellBytes> to_yuv(const Pixels& px) {
    std::array<uint8_t, kYuvCellBytes> yuv{};
    for (unsigned block = 0; block < 16; ++block) {
        int u = 0, v = 0;
        for (unsigned q = 0; q < 4; ++q) {
            // Pixel q of a 2 x 2 block, as an index into the 8 x 8 cell. Block 5 with q = 3 gives
            // (2 + 1) * 8 + 2 + 1 = 27, which is row 3, column 3.
            const unsigned k = (block / 4 * 2 + q / 2) * 8 + block % 4 * 2 + q % 2;
            const int p0 = px[k * 3], p1 = px[k * 3 + 1], p2 = px[k * 3 + 2];
            // The weights add up to 220, so luma stays within 16 (black) and 235 (white) and fits
            // the byte.
            yuv[block * 4 + q] = uint8_t(((66 * p0 + 129 * p1 + 25 * p2 + 128) >> 8) + 16);
            u += (112 * p2 - 38 * p0 - 74 * p1 + 128) >> 8;
            v += (112 * p0 - 94 * p1 - 18 * p2 + 128) >> 8;
        }
        // Adding 512 before the shift puts 128 on the average of the four pixels. The chroma
        // weights cancel for grey, so grey gives exactly 128.
        yuv[64 + block] = uint8_t((u + 512) >> 2);
        yuv[80 + block] = uint8_t((v + 512) >> 2);
    }
    return yuv;
}

TEST(YuvCellTest, FlatCellsComeBackWithinThreeStepsPerChannel) {
    StreamFixture s(switches_for(0x0482));  // 24 bits, YUV cells with PackBits
    s.SetMode(64, 16, 24);
    const std::array<std::array<uint8_t, 3>, 6> colours{
        {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 128, 255}, {17, 200, 99}, {128, 128, 128}}};
    for (size_t i = 0; i < colours.size(); ++i) {
        Pixels px;
        for (size_t k = 0; k < 64; ++k) std::copy(colours[i].begin(), colours[i].end(), &px[k * 3]);
        s.Writer().WriteYuvCell(s.Out(), uint8_t(i), 1, to_yuv(px), i % 2 == 0);
        s.SendOk();
        const Pixels back = cell_pixels(s.Decoder().Frame(), unsigned(i), 1);
        for (size_t b = 0; b < back.size(); ++b)
            EXPECT_LE(std::abs(int(back[b]) - int(px[b])), 3) << "colour " << i << " byte " << b;
    }
}

TEST(YuvCellTest, GradientsKeepAbove35Decibels) {
    StreamFixture s(switches_for(0x0482));
    s.SetMode(16, 8, 24);
    Pixels px;
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            // The channels run over 40 to 82, 200 to 165 and 90 to 132, so no cast wraps.
            px[(r * 8 + c) * 3 + 0] = uint8_t(40 + 6 * c);
            px[(r * 8 + c) * 3 + 1] = uint8_t(200 - 5 * r);
            px[(r * 8 + c) * 3 + 2] = uint8_t(90 + 3 * (r + c));
        }
    s.Writer().WriteYuvCell(s.Out(), 1, 0, to_yuv(px), true);
    s.SendOk();
    EXPECT_GE(psnr(px, cell_pixels(s.Decoder().Frame(), 1, 0)), 35.0);
}

}  // namespace
