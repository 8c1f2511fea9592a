#include "console/sessions/frame_convert.h"

#include <cstring>

namespace {

uint16_t LoadWord(const uint8_t* at) {
    uint16_t word;
    memcpy(&word, at, sizeof word);
    return word;
}

void StoreWord(uint8_t* at, uint16_t word) { memcpy(at, &word, sizeof word); }

void Copy16(const FramePixels& source, uint8_t* image, uint32_t image_pitch, uint32_t width, uint32_t height) {
    for (uint32_t row = 0; row < height; ++row)
        memcpy(image + size_t{row} * image_pitch, source.data + size_t{row} * source.pitch, size_t{width} * 2);
}

// Calls `convert(in, out)` for every pixel, row by row, skipping both
// sides' row padding.
template <size_t kIn, size_t kOut, typename Convert>
void ConvertPixels(const FramePixels& source, uint8_t* image, uint32_t image_pitch, uint32_t width, uint32_t height,
                   Convert convert) {
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* in = source.data + size_t{row} * source.pitch;
        uint8_t* out = image + size_t{row} * image_pitch;
        for (uint32_t x = 0; x < width; ++x, in += kIn, out += kOut) convert(in, out);
    }
}

void Expand24To32(const uint8_t* in, uint8_t* out) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0xFF;
}

void Expand16To32(const uint8_t* in, uint8_t* out) {
    const uint16_t word = LoadWord(in);
    out[0] = static_cast<uint8_t>((word & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((word >> 5) & 0x3F) << 2);
    out[2] = static_cast<uint8_t>(((word >> 11) & 0x1F) << 3);
    out[3] = 0xFF;
}

void Pack24To16(const uint8_t* in, uint8_t* out) {
    const unsigned blue = in[0], green = in[1], red = in[2];
    StoreWord(out, static_cast<uint16_t>(((red / 8) << 11) | ((green / 4) << 5) | (blue / 8)));
}

}  // namespace

void ConvertFramePixels(const FramePixels& source, uint8_t* image, uint32_t image_pitch, int depth, uint32_t width,
                        uint32_t height) {
    if (source.bits == 16 && depth == 16) {
        Copy16(source, image, image_pitch, width, height);
    } else if (source.bits == 24 && depth == 24) {
        ConvertPixels<3, 4>(source, image, image_pitch, width, height, Expand24To32);
    } else if (source.bits == 16 && depth == 24) {
        ConvertPixels<2, 4>(source, image, image_pitch, width, height, Expand16To32);
    } else if (source.bits == 24 && depth == 16) {
        ConvertPixels<3, 2>(source, image, image_pitch, width, height, Pack24To16);
    }
}
