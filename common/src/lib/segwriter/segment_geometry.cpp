#include "segwriter/segment_geometry.h"

#include <cstring>

namespace {

// A region of size bytes at a word offset, wholly past the header and inside
// the segment; its byte offset, or 0 when it is not.
size_t RegionOffset(uint32_t offset_words, uint64_t size, size_t mapped_size) {
    const uint64_t start = static_cast<uint64_t>(offset_words) * 4;
    if (size == 0 || start < VDEV_HEADER_SIZE || start > mapped_size || size > mapped_size - start) return 0;
    return static_cast<size_t>(start);
}

std::optional<SegmentGeometry> Refuse(std::string* error, const char* text) {
    if (error) *error = text;
    return std::nullopt;
}

}  // namespace

bool SegmentModeFits(const SegmentGeometry& geometry, const SegmentMode& mode) {
    const uint32_t bits = mode.bits_per_pixel;
    if (mode.width == 0 || mode.height == 0 || (bits != 8 && bits != 16 && bits != 24)) return false;
    // Ring entries carry coordinates as signed 16-bit values.
    if (mode.width > 0x7FFF || mode.height > 0x7FFF || geometry.cell_size == 0) return false;
    const uint64_t cell = geometry.cell_size;
    const uint64_t columns = (mode.width + cell - 1) / cell, rows = (mode.height + cell - 1) / cell;
    // The encoder reads whole cells, so the last cell row must be readable
    // to its right edge even where the screen ends inside it.
    const uint64_t readable =
        static_cast<uint64_t>(vdev_frame_pitch(mode.width, bits)) * rows * cell + columns * cell * (bits / 8);
    return readable <= geometry.frame_size && columns * rows <= geometry.cell_map_size;
}

std::optional<SegmentGeometry> ReadSegmentGeometry(const uint8_t* header, size_t header_size, size_t mapped_size,
                                                   std::string* error) {
    if (!header || header_size < VDEV_HEADER_SIZE || mapped_size < VDEV_HEADER_SIZE)
        return Refuse(error, "segment smaller than its header");
    VdevHeader copy;
    memcpy(&copy, header, sizeof copy);
    if (copy.global.magic != VDEV_HEADER_MAGIC) return Refuse(error, "bad segment magic");
    // A driver knows only this header shape: the record right after four rings.
    if (copy.global.ring_count != VDEV_RING_COUNT) return Refuse(error, "unexpected ring count");
    const VdevRecord& record = copy.record;
    if (record.magic != VDEV_RECORD_MAGIC) return Refuse(error, "bad device record magic");
    const uint32_t type = record.flags & VDEV_FLAGS_TYPE_MASK;
    if (type != VDEV_BASE_KELD && type != VDEV_BASE_DRAV) return Refuse(error, "not a station video device");
    if (record.cell_size == 0 || record.cell_size > 64) return Refuse(error, "bad cell size");

    SegmentGeometry geometry;
    geometry.cell_size = record.cell_size;
    geometry.frame_size = record.fb_size;
    geometry.frame_offset = RegionOffset(record.fb_offset, record.fb_size, mapped_size);
    geometry.cell_map_size = record.cell_map_size;
    geometry.cell_map_offset = RegionOffset(record.cell_map_offset, record.cell_map_size, mapped_size);
    if (!geometry.frame_offset || !geometry.cell_map_offset)
        return Refuse(error, "frame buffer or cell map outside the segment");
    if (record.cursor_size >= VDEV_CURSOR_PLANE_BYTES && record.mask_size >= VDEV_CURSOR_PLANE_BYTES) {
        geometry.cursor_image_offset = RegionOffset(record.cursor_offset, VDEV_CURSOR_PLANE_BYTES, mapped_size);
        geometry.cursor_mask_offset = RegionOffset(record.mask_offset, VDEV_CURSOR_PLANE_BYTES, mapped_size);
        if (!geometry.cursor_image_offset || !geometry.cursor_mask_offset)
            geometry.cursor_image_offset = geometry.cursor_mask_offset = 0;
    }
    if (record.flags & VDEV_FLAG_PALETTE) {
        // The change bitmap has a bit for 256 entries, no more.
        uint32_t entries =
            record.palette_entries < record.palette_size / 4 ? record.palette_entries : record.palette_size / 4;
        if (entries > VDEV_PALETTE_CHANGE_WORDS * 32) entries = VDEV_PALETTE_CHANGE_WORDS * 32;
        geometry.palette_offset = RegionOffset(record.palette_offset, uint64_t{entries} * 4, mapped_size);
        geometry.palette_entries = geometry.palette_offset ? entries : 0;
    }
    geometry.mode = {record.width, record.height, record.bits_per_pixel};
    if (!SegmentModeFits(geometry, geometry.mode))
        return Refuse(error, "current mode does not fit the frame buffer and cell map");
    return geometry;
}
