#include "kdrv/station_objects.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace kdrv {
namespace {

// Every segment of this IPC namespace with its status. The kernel walks
// its table by index; SHM_STAT turns an index into the segment's id.
template <typename Visit>
void ForEachSegment(Visit visit) {
    shm_info info{};
    const int last = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
    for (int index = 0; index <= last; ++index) {
        shmid_ds status{};
        const int id = shmctl(index, SHM_STAT, &status);
        if (id >= 0) visit(id, status);
    }
}

template <typename Visit>
void ForEachQueue(Visit visit) {
    msginfo info{};
    const int last = msgctl(0, MSG_INFO, reinterpret_cast<msqid_ds*>(&info));
    for (int index = 0; index <= last; ++index) {
        msqid_ds status{};
        const int id = msgctl(index, MSG_STAT, &status);
        if (id >= 0) visit(id, status);
    }
}

bool Removed(int result) { return result == 0 || errno == EINVAL || errno == EIDRM; }

}  // namespace

bool RemoveStationSegment(uint32_t station_id) {
    // IPC_PRIVATE would make a new segment instead of finding one.
    if (station_id == 0) return true;
    const int segment = shmget(static_cast<key_t>(station_id), 0, 0);
    return segment < 0 || Removed(shmctl(segment, IPC_RMID, nullptr));
}

std::vector<LeftStationObject> RemoveLeftStationObjects(const std::vector<size_t>& segment_sizes,
                                                        const std::function<bool(uint32_t station_id)>& in_use) {
    const uid_t self = geteuid();
    std::vector<LeftStationObject> removed;
    // Keys of this user's station segments, in use or not: a queue counts
    // as a station's only beside one, since nothing else tells it apart
    // from another program's queue.
    std::set<key_t> station_keys;
    ForEachSegment([&](int id, const shmid_ds& status) {
        const key_t key = status.shm_perm.__key;
        if (key == IPC_PRIVATE || status.shm_perm.cuid != self) return;
        if (std::find(segment_sizes.begin(), segment_sizes.end(), status.shm_segsz) == segment_sizes.end()) return;
        station_keys.insert(key);
        const auto station = static_cast<uint32_t>(key);
        if (in_use(station)) return;
        if (shmctl(id, IPC_RMID, nullptr) == 0) removed.push_back({LeftStationObject::Kind::kSegment, id, station});
    });
    ForEachQueue([&](int id, const msqid_ds& status) {
        const key_t key = status.msg_perm.__key;
        if (status.msg_perm.cuid != self || !station_keys.contains(key)) return;
        const auto station = static_cast<uint32_t>(key);
        if (in_use(station)) return;
        if (msgctl(id, IPC_RMID, nullptr) == 0) removed.push_back({LeftStationObject::Kind::kQueue, id, station});
    });
    return removed;
}

}  // namespace kdrv
