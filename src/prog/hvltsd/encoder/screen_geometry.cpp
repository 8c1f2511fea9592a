/*
 * Checks a requested mode against the depths, cell counts and buffer sizes the encoder can work
 * with, and derives the cell grid and row pitch from it. A refused mode yields no geometry and a
 * reason in `why`. The caller supplies a nonzero cell size.
 */
#include "screen_geometry.h"

// Edge cells are read whole, even past the screen. At 10 x 10 pixels of one byte with 8-pixel
// cells, the pitch is 12 and the extent 15 * 12 + 16 = 196 bytes.
size_t ScreenGeometry::ReadExtent() const {
    return (size_t(rows) * cell_size - 1) * pitch + size_t(columns) * cell_row_bytes;
}

size_t ScreenGeometry::ShadowBytes() const {
    // A height of 600 rounds up to 608, giving 609 rows; the read extent wins if larger, so
    // whole-cell reads still fit.
    const size_t rounded = (size_t(height) + 31) / 32 * 32;
    const size_t spec_size = pitch * (rounded + 1);
    return spec_size > ReadExtent() ? spec_size : ReadExtent();
}

std::optional<ScreenGeometry> make_screen_geometry(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                                                   const ScreenLimits& limits, std::string& why) {
    if (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 24) {
        why = "unsupported depth of " + std::to_string(bits_per_pixel) + " bits";
        return std::nullopt;
    }
    if (width == 0 || height == 0) {
        why = "empty screen";
        return std::nullopt;
    }
    // Portrait cells have no defined form on the wire.
    if (width < height) {
        why = "portrait screens are not supported";
        return std::nullopt;
    }
    ScreenGeometry g;
    g.width = width;
    g.height = height;
    g.bits_per_pixel = bits_per_pixel;
    g.bytes_per_pixel = bits_per_pixel / 8;
    g.cell_size = limits.cell_size;
    g.cell_row_bytes = g.cell_size * g.bytes_per_pixel;
    g.columns = uint32_t((uint64_t{width} + g.cell_size - 1) / g.cell_size);
    g.rows = uint32_t((uint64_t{height} + g.cell_size - 1) / g.cell_size);
    if (g.columns > kMaxCellColumns || g.rows > kMaxCellRows) {
        why = "screen of " + std::to_string(g.columns) + " x " + std::to_string(g.rows) + " cells";
        return std::nullopt;
    }
    if (size_t(g.columns) * g.rows > limits.cell_map_bytes) {
        why = "cell state map of " + std::to_string(limits.cell_map_bytes) + " bytes is too small";
        return std::nullopt;
    }
    // Rows are padded to 4 bytes: 1366 pixels of 3 bytes take 4098, so the pitch is 4100.
    // ReadExtent needs this set first.
    g.pitch = (size_t(width) * g.bytes_per_pixel + 3) & ~size_t{3};
    if (g.ReadExtent() > limits.frame_buffer_bytes) {
        why = "frame buffer of " + std::to_string(limits.frame_buffer_bytes) + " bytes is too small";
        return std::nullopt;
    }
    return g;
}
