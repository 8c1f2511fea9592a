// Turning a session's frame buffer (RGB 5-6-5 words, or blue-green-red
// bytes in rows padded to 4 bytes) into the pixels of the console's X
// image at its screen depth. No X and no Qt here, so tests and the
// benchmark use it alone.
#pragma once

#include <cstdint>

struct FramePixels {
    const uint8_t* data = nullptr;
    uint32_t pitch = 0;  // bytes from one row to the next
    int bits = 0;        // 16 or 24 in a frame buffer, 16 or 24 as a screen depth
};

// Converts width x height pixels from `source` into `image`. The pairs
// 16/16, 24/24, 16/24 and 24/16 are converted; any other pair leaves the
// image as it was. Both pitches must hold `width` pixels of their format.
void ConvertFramePixels(const FramePixels& source, uint8_t* image, uint32_t image_pitch, int depth, uint32_t width,
                        uint32_t height);
