#include "console/sessions/session_segment.h"

#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include "kdrv/vdev.h"
#include "sys/log.h"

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
