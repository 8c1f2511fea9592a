#include "palette_builder.h"

#include <algorithm>

namespace {

uint32_t pixel_value(const uint8_t* p, unsigned depth) {
    uint32_t v = 0;
    for (unsigned b = 0; b < depth; ++b) v |= uint32_t(p[b]) << (8 * b);
    return v;
}

}  // namespace

bool build_cell_palette(std::span<const uint8_t> pixels, unsigned depth, PaletteOrder order, CellPalette& palette) {
    palette.count = 0;
    palette.depth = depth;
    palette.pixels = std::min(pixels.size() / depth, palette.indices.size());
    std::array<uint32_t, kMaxPaletteColours> values{};
    unsigned n = 0;
    for (size_t k = 0; k < palette.pixels; ++k) {
        const uint32_t v = pixel_value(&pixels[k * depth], depth);
        const auto end = values.begin() + n;
        const auto at = order == PaletteOrder::kSorted ? std::lower_bound(values.begin(), end, v)
                                                       : std::find(values.begin(), end, v);
        if (at != end && *at == v) continue;
        if (n == kMaxPaletteColours) return false;
        std::copy_backward(at, end, end + 1);
        *at = v;
        ++n;
    }
    // Second pass: each pixel's index is its value's place, in either order.
    for (size_t k = 0; k < palette.pixels; ++k) {
        const uint32_t v = pixel_value(&pixels[k * depth], depth);
        const auto end = values.begin() + n;
        const auto at = order == PaletteOrder::kSorted ? std::lower_bound(values.begin(), end, v)
                                                       : std::find(values.begin(), end, v);
        palette.indices[k] = uint8_t(at - values.begin());
    }
    for (unsigned i = 0; i < n; ++i)
        for (unsigned b = 0; b < depth; ++b) palette.colours[i * depth + b] = uint8_t(values[i] >> (8 * b));
    palette.count = n;
    return true;
}
