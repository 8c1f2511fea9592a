// The layout of one screen mode over the session's frame buffer and cell
// state map, and the checks a mode must pass before the encoder reads with
// it: the mode comes from a segment that other processes write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr uint32_t kMaxCellColumns = 256;  // cell coordinates travel as single bytes
inline constexpr uint32_t kMaxCellRows = 256;

struct ScreenGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;
    uint32_t bytes_per_pixel = 0;
    uint32_t cell_size = 0;
    uint32_t cell_row_bytes = 0;  // one pixel row of a cell
    size_t pitch = 0;             // (width x bytes per pixel + 3) rounded down to a multiple of 4
    uint32_t columns = 0;
    uint32_t rows = 0;

    size_t CellBytes() const { return size_t(cell_size) * cell_row_bytes; }
    size_t CellOffset(uint32_t x, uint32_t y) const {
        return size_t(y) * cell_size * pitch + size_t(x) * cell_row_bytes;
    }
    // Bytes of the visible screen in each row, and bytes of the frame buffer
    // the encoder reads: whole cells, so the last cell row and column reach
    // past the visible area.
    size_t VisibleRowBytes() const { return size_t(width) * bytes_per_pixel; }
    size_t ReadExtent() const;
    // pitch x (height rounded up to a multiple of 32, plus 1), and never less than ReadExtent.
    size_t ShadowBytes() const;
};

struct ScreenLimits {
    uint32_t cell_size = 8;
    size_t cell_map_bytes = 0;
    size_t frame_buffer_bytes = 0;
};

// The geometry of a mode, or nothing with the reason in `why` when the
// encoder cannot code it: depths other than 8, 16 and 24 bits, an empty or
// portrait screen, more cells than the state map or a byte coordinate holds,
// or whole cells reaching past the frame buffer.
std::optional<ScreenGeometry> make_screen_geometry(uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                                                   const ScreenLimits& limits, std::string& why);
