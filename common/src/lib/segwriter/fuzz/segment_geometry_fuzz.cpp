// Input: the segment's mapped size (u32, little-endian) and then its header.
#include <cstdlib>
#include <cstring>

#include "segwriter/segment_geometry.h"

// The first four bytes set the claimed segment size independently of how much header follows, so
// the two can disagree. A refusal is a valid outcome; only an accepted geometry is held to the
// checks below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t mapped = 0;
    memcpy(&mapped, data, 4);
    std::string error;
    std::optional<SegmentGeometry> geometry = ReadSegmentGeometry(data + 4, size - 4, mapped, &error);
    if (!geometry) return 0;
    // The offset is compared with mapped before the subtraction, so mapped - offset cannot wrap
    // and a huge size cannot pass through an overflowing sum.
    const auto inside = [&](size_t offset, size_t bytes) {
        return offset >= VDEV_HEADER_SIZE && offset <= mapped && bytes <= mapped - offset;
    };
    if (!inside(geometry->frame_offset, geometry->frame_size) ||
        !inside(geometry->cell_map_offset, geometry->cell_map_size) || !SegmentModeFits(*geometry, geometry->mode))
        abort();
    // A zero image offset means no cursor; otherwise both planes must fit.
    if (geometry->cursor_image_offset && (!inside(geometry->cursor_image_offset, VDEV_CURSOR_PLANE_BYTES) ||
                                          !inside(geometry->cursor_mask_offset, VDEV_CURSOR_PLANE_BYTES)))
        abort();
    if (geometry->palette_entries &&
        (geometry->palette_entries > 256 || !inside(geometry->palette_offset, geometry->palette_entries * 4u)))
        abort();
    return 0;
}
