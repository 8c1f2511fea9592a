// The texture the GL test programs upload: smooth B, G, R, X gradients, so
// a JPEG of its scaled copy stays close to it.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> gl_test_picture(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t((x + y) * 255 / (width + height));
            p[3] = 0xFF;
        }
    return pixels;
}
