// Where a display driver may write in a station's segment: the places and
// sizes it takes from the segment header, checked once against the attached
// size. The header is shared with the session user, so it is read from a
// private copy and nothing in it is trusted until checked here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kdrv/vdev_layout.h"

struct SegmentMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;  // 8, 16 or 24
};

struct SegmentGeometry {
    SegmentMode mode;
    uint32_t cell_size = 0;
    // Byte offsets from the segment's base; every region lies inside it.
    size_t frame_offset = 0;
    size_t frame_size = 0;
    size_t cell_map_offset = 0;
    size_t cell_map_size = 0;
    // 0 where the segment has no such region.
    size_t cursor_image_offset = 0;
    size_t cursor_mask_offset = 0;
    size_t palette_offset = 0;
    uint32_t palette_entries = 0;

    uint32_t Pitch() const { return vdev_frame_pitch(mode.width, mode.bits_per_pixel); }
    uint32_t CellColumns() const { return (mode.width + cell_size - 1) / cell_size; }
    uint32_t CellRows() const { return (mode.height + cell_size - 1) / cell_size; }
};

// Checks the copied header (at least VDEV_HEADER_SIZE bytes) of a segment of
// mapped_size bytes; nothing, with the reason in *error, when it is not a
// video device a driver can draw into at its current mode.
std::optional<SegmentGeometry> ReadSegmentGeometry(const uint8_t* header, size_t header_size, size_t mapped_size,
                                                   std::string* error);

// Whether a mode can be drawn: a depth of 8, 16 or 24 bits, every cell
// readable whole inside the frame buffer and one map byte per cell.
bool SegmentModeFits(const SegmentGeometry& geometry, const SegmentMode& mode);
