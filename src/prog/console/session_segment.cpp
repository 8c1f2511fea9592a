#include "console/session_segment.h"

#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include "kdrv/vdev.h"
#include "sys/log.h"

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

SessionSegment::~SessionSegment() { Close(); }

bool SessionSegment::Open(uint32_t station_id) {
    Close();
    device_ = vdev_open(station_id);
    if (!device_) {
        HV_LOG(LOG_LEVEL_WARN, "screen view: no video segment for station %u", station_id);
        return false;
    }
    const int id = vdev_get_segment_id(device_);
    shmid_ds info{};
    void* base = nullptr;
    if (shmctl(id, IPC_STAT, &info) != 0 || (base = shmat(id, nullptr, SHM_RDONLY)) == reinterpret_cast<void*>(-1)) {
        HV_LOG(LOG_LEVEL_WARN, "screen view: cannot attach the video segment of station %u: %s", station_id,
               strerror(errno));
        Close();
        return false;
    }
    base_ = static_cast<const uint8_t*>(base);
    const std::optional<FrameLayout> layout = CheckFrameLayout(base_, info.shm_segsz);
    if (!layout) {
        HV_LOG(LOG_LEVEL_WARN, "screen view: the video segment of station %u has no usable frame buffer", station_id);
        Close();
        return false;
    }
    layout_ = *layout;
    return true;
}

void SessionSegment::Close() {
    if (base_) shmdt(base_);
    base_ = nullptr;
    vdev_free(device_);
    device_ = nullptr;
    layout_ = {};
}
