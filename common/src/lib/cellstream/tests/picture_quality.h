// Peak signal-to-noise ratio of a decoded region against the one that was sent.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

inline double psnr(std::span<const uint8_t> sent, std::span<const uint8_t> decoded) {
    double squares = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        const double d = double(sent[i]) - double(decoded[i]);
        squares += d * d;
    }
    if (squares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(sent.size()) / squares);
}
