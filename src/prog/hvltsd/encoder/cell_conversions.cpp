/*
 * Converts 8 x 8 cells with integer arithmetic only. The hue and YUV forms walk the cell in 2 x 2
 * blocks through block_pixel, so both share one block order.
 */
#include "cell_conversions.h"

namespace {

constexpr unsigned kCell = kFixedCellSize;
constexpr unsigned kBlocksPerRow = kCell / 2;

// Pixel q (top left, top right, bottom left, bottom right) of 2 x 2 block b.
const uint8_t* block_pixel(std::span<const uint8_t, kCell24Bytes> cell, unsigned b, unsigned q) {
    // Block 5, pixel 3 gives row 3, column 3, hence byte offset (3 * 8 + 3) * 3 = 81.
    const unsigned row = b / kBlocksPerRow * 2 + q / 2, column = b % kBlocksPerRow * 2 + q % 2;
    return &cell[(row * kCell + column) * 3];
}

// Arithmetic shifts of negative sums are what the stream's chroma formulas use.
int shift8(int v) { return v >> 8; }
int chroma_u(const uint8_t* p) { return shift8(112 * p[2] - 38 * p[0] - 74 * p[1] + 128); }
int chroma_v(const uint8_t* p) { return shift8(112 * p[0] - 94 * p[1] - 18 * p[2] + 128); }

}  // namespace

void cell_to_rgb565(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kCell565Bytes> rgb565) {
    for (size_t k = 0; k < kCell * kCell; ++k) {
        const uint8_t* p = &cell[k * 3];
        // Bytes 255, 128, 8 give 31, 32 and 1, packed as 0x0C1F and stored as 1F, 0C.
        const unsigned v = unsigned(p[2] >> 3) << 11 | unsigned(p[1] >> 2) << 5 | unsigned(p[0] >> 3);
        rgb565[k * 2] = uint8_t(v);
        rgb565[k * 2 + 1] = uint8_t(v >> 8);
    }
}

void cell_hue(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kHueBytes> hue) {
    for (unsigned b = 0; b < kHueBytes; ++b) {
        unsigned low0 = 0, low1 = 0, low2 = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const uint8_t* p = block_pixel(cell, b, q);
            low0 += p[0] & 7;
            low1 += p[1] & 3;
            low2 += p[2] & 7;
        }
        // Each sum of four is divided by 4, rounding down, so the averages fit their 3, 2 and 3
        // bits: at most 28 >> 2 = 7 and 12 >> 2 = 3.
        hue[b] = uint8_t((low2 >> 2) << 5 | (low1 >> 2) << 3 | (low0 >> 2));
    }
}

void cell_to_yuv(std::span<const uint8_t, kCell24Bytes> cell, std::span<uint8_t, kYuvCellBytes> yuv) {
    for (unsigned b = 0; b < kYuvChromaBytes; ++b) {
        int u = 0, v = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const uint8_t* p = block_pixel(cell, b, q);
            yuv[b * 4 + q] = uint8_t(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
            u += chroma_u(p);
            v += chroma_v(p);
        }
        // Each chroma term lies in -112 to 112, so adding 512 (four times 128) keeps the sum
        // positive and the quarter within 16 to 240. A grey block gives 128.
        yuv[kYuvLumaBytes + b] = uint8_t((u + 512) >> 2);
        yuv[kYuvLumaBytes + kYuvChromaBytes + b] = uint8_t((v + 512) >> 2);
    }
}
