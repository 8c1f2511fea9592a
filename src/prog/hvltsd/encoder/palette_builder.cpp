#include "palette_builder.h"

#include <algorithm>

namespace {

template <unsigned kDepth>
uint32_t pixel_value(const uint8_t* p) {
    uint32_t v = 0;
    for (unsigned b = 0; b < kDepth; ++b) v |= uint32_t(p[b]) << (8 * b);
    return v;
}

// No pixel of at most 3 bytes has this value.
constexpr uint32_t kNoPixel = ~0u;

// Cells are mostly runs of one colour (text on its background, flat areas):
// a pixel equal to the one before it needs no search.
template <unsigned kDepth>
bool build_palette(std::span<const uint8_t> pixels, PaletteOrder order, CellPalette& palette) {
    std::array<uint32_t, kMaxPaletteColours> values{};
    unsigned n = 0;
    auto find = [&](uint32_t v) {
        const auto end = values.begin() + n;
        return order == PaletteOrder::kSorted ? std::lower_bound(values.begin(), end, v)
                                              : std::find(values.begin(), end, v);
    };
    uint32_t last = kNoPixel;
    for (size_t k = 0; k < palette.pixels; ++k) {
        const uint32_t v = pixel_value<kDepth>(&pixels[k * kDepth]);
        if (v == last) continue;
        last = v;
        const auto at = find(v);
        const auto end = values.begin() + n;
        if (at != end && *at == v) continue;
        if (n == kMaxPaletteColours) return false;
        std::copy_backward(at, end, end + 1);
        *at = v;
        ++n;
    }
    // Second pass: each pixel's index is its value's place, in either order.
    last = kNoPixel;
    uint8_t index = 0;
    for (size_t k = 0; k < palette.pixels; ++k) {
        const uint32_t v = pixel_value<kDepth>(&pixels[k * kDepth]);
        if (v != last) {
            last = v;
            index = uint8_t(find(v) - values.begin());
        }
        palette.indices[k] = index;
    }
    for (unsigned i = 0; i < n; ++i)
        for (unsigned b = 0; b < kDepth; ++b) palette.colours[i * kDepth + b] = uint8_t(values[i] >> (8 * b));
    palette.count = n;
    return true;
}

}  // namespace

bool build_cell_palette(std::span<const uint8_t> pixels, unsigned depth, PaletteOrder order, CellPalette& palette) {
    palette.count = 0;
    palette.depth = depth;
    palette.pixels = std::min(pixels.size() / depth, palette.indices.size());
    switch (depth) {
    case 1: return build_palette<1>(pixels, order, palette);
    case 2: return build_palette<2>(pixels, order, palette);
    case 3: return build_palette<3>(pixels, order, palette);
    default: return false;
    }
}
