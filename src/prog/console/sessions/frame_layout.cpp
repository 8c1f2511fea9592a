#include "console/sessions/frame_layout.h"

#include <cstring>

#include "kdrv/vdev.h"

std::optional<FrameLayout> CheckFrameLayout(const uint8_t* base, size_t size) {
    // The reader view only reads; it takes a plain pointer for both sides.
    const VdevRecord* shared = vdev_record_at(const_cast<uint8_t*>(base), size);
    if (!shared) return std::nullopt;
    VdevRecord record;
    memcpy(&record, shared, sizeof record);
    if (record.magic != VDEV_RECORD_MAGIC) return std::nullopt;
    if (record.width == 0 || record.width > kMaxViewSide || record.height == 0 || record.height > kMaxViewSide)
        return std::nullopt;
    if (record.bits_per_pixel != 16 && record.bits_per_pixel != 24) return std::nullopt;
    FrameLayout layout;
    layout.offset = uint64_t{record.fb_offset} * 4;
    layout.width = record.width;
    layout.height = record.height;
    layout.bits_per_pixel = record.bits_per_pixel;
    layout.pitch = vdev_frame_pitch(record.width, record.bits_per_pixel);
    if (layout.offset < VDEV_HEADER_SIZE || layout.offset + uint64_t{layout.pitch} * layout.height > size)
        return std::nullopt;
    return layout;
}
