#include "kdrv/sysv_owned.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>

#include "kdrv/station_queue.h"

namespace kdrv {
namespace {

enum class Verdict { kAdopt, kReplace, kRefuse };

// Nobody but this user can have had a hand in the object: a segment handed
// to a session's user keeps root as its creator but not as its owner, and a
// wider mode than asked for lets others in.
bool OursAlone(const ipc_perm& perm, int mode) {
    const uid_t self = geteuid();
    return perm.cuid == self && perm.uid == self && (perm.mode & 0777) == (mode & 0777);
}

template <typename Create, typename Lookup, typename Judge, typename Remove>
int CreateOwned(Create create, Lookup lookup, Judge judge, Remove remove, bool* created) {
    bool made = true;
    int id = create();
    if (id < 0 && errno == EEXIST) {
        id = lookup();
        if (id < 0) return -1;
        switch (judge(id)) {
        case Verdict::kAdopt: made = false; break;
        case Verdict::kRefuse: return -1;
        case Verdict::kReplace:
            // Removal hides the key at once, even while others stay attached.
            if (remove(id) != 0) return -1;
            id = create();
            break;
        }
    }
    if (created) *created = id >= 0 && made;
    return id;
}

}  // namespace

int CreateOwnedSegment(key_t key, size_t size, int mode, bool* created) {
    return CreateOwned([&] { return shmget(key, size, IPC_CREAT | IPC_EXCL | mode); },
                       [&] { return shmget(key, 0, 0); },
                       [&](int id) {
                           shmid_ds ds{};
                           if (shmctl(id, IPC_STAT, &ds) != 0) return Verdict::kRefuse;
                           // An attached segment may be read and written by whoever attached it.
                           if (!OursAlone(ds.shm_perm, mode) || ds.shm_nattch > 0) return Verdict::kReplace;
                           return ds.shm_segsz >= size ? Verdict::kAdopt : Verdict::kRefuse;
                       },
                       [](int id) { return shmctl(id, IPC_RMID, nullptr); }, created);
}

int CreateOwnedQueue(key_t key, int mode) {
    return CreateOwned([&] { return msgget(key, IPC_CREAT | IPC_EXCL | mode); }, [&] { return msgget(key, 0); },
                       [&](int id) {
                           msqid_ds ds{};
                           if (msgctl(id, IPC_STAT, &ds) != 0) return Verdict::kRefuse;
                           return OursAlone(ds.msg_perm, mode) ? Verdict::kAdopt : Verdict::kReplace;
                       },
                       [](int id) { return msgctl(id, IPC_RMID, nullptr); }, nullptr);
}

}  // namespace kdrv

extern "C" int station_queue_create(uint32_t station_id) {
    // Key 0 is IPC_PRIVATE: the queue could never be found by the link.
    if (station_id == 0) return -1;
    return kdrv::CreateOwnedQueue(static_cast<key_t>(station_id), 0600);
}

extern "C" void station_queue_remove(int queue_id) {
    if (queue_id >= 0) msgctl(queue_id, IPC_RMID, nullptr);
}
