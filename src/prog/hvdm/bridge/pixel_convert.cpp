#include "pixel_convert.h"

#include <bit>
#include <cstring>

namespace {

// B, G, R, X in memory becomes B, G, R. Four pixels at a time: two 8-byte
// loads, one 8-byte and one 4-byte store, so the loop runs at memory speed;
// the rest of the row goes byte by byte.
void PackRow(const uint8_t* in, uint8_t* out, uint32_t width) {
    uint32_t column = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; column + 4 <= width; column += 4, in += 16, out += 12) {
            uint64_t first = 0, second = 0;
            memcpy(&first, in, 8);
            memcpy(&second, in + 8, 8);
            const uint64_t low = (first & 0xFFFFFF) | (first >> 8 & 0xFFFFFF000000) | second << 48;
            const uint32_t high =
                static_cast<uint32_t>(second >> 16 & 0xFF) | static_cast<uint32_t>(second >> 24 & 0xFFFFFF00);
            memcpy(out, &low, 8);
            memcpy(out + 8, &high, 4);
        }
    }
    for (; column < width; ++column, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

}  // namespace

uint32_t TargetBitsPerPixel(const SourceFormat& f) {
    if (f.msb_first) return 0;
    if (f.depth == 24 && f.bits_per_pixel == 32 && f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 &&
        f.blue_mask == 0xFF)
        return 24;
    if (f.depth == 16 && f.bits_per_pixel == 16 && f.red_mask == 0xF800 && f.green_mask == 0x7E0 && f.blue_mask == 0x1F)
        return 16;
    if (f.depth == 8 && f.bits_per_pixel == 8) return 8;
    return 0;
}

void ConvertRows(const SourceFormat& format, const uint8_t* source, size_t source_stride, uint32_t width,
                 uint32_t height, uint8_t* target, size_t target_stride) {
    if (format.bits_per_pixel != 32) {
        // 16 and 8 bits are laid out alike on both sides.
        const size_t row_bytes = static_cast<size_t>(width) * (format.bits_per_pixel / 8);
        for (uint32_t row = 0; row < height; ++row)
            memcpy(target + row * target_stride, source + row * source_stride, row_bytes);
        return;
    }
    for (uint32_t row = 0; row < height; ++row)
        PackRow(source + row * source_stride, target + row * target_stride, width);
}
