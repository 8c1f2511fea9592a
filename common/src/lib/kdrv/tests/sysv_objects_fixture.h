// Real SysV objects for the kdrv tests: each test runs in an IPC namespace
// of its own, takes keys no earlier test used, makes objects as root or, in
// a child that drops to another uid, as that user, and removes everything
// it made in TearDown.
#pragma once

#include <grp.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "segproducer/ipc_namespace.h"

// A regular user that owns nothing on the machine.
constexpr uid_t kOtherUser = 4321;

class SysvObjectsTest : public IpcNamespaceTest {
protected:
    void TearDown() override {
        for (void* base : mappings_) shmdt(base);
        for (key_t key : keys_) {
            if (const int id = shmget(key, 0, 0); id >= 0) shmctl(id, IPC_RMID, nullptr);
            if (const int id = msgget(key, 0); id >= 0) msgctl(id, IPC_RMID, nullptr);
        }
        for (int id : segments_) shmctl(id, IPC_RMID, nullptr);
        for (int id : queues_) msgctl(id, IPC_RMID, nullptr);
    }

public:
    // The helpers are public, so that the arrangements of a case table can
    // call them too.

    // A key of this test alone; TearDown removes what lies under it.
    key_t FreshKey() {
        static int next = 0;
        const key_t key = static_cast<key_t>(0x20000000 | (getpid() & 0xFFFFF) << 8 | (++next & 0xFF));
        keys_.push_back(key);
        return key;
    }

    // Runs `make` in a child with the real, effective and saved ids of
    // `uid` (root stays root); whether it answered true.
    static bool AsUser(uid_t uid, const std::function<bool()>& make) {
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            if (uid != 0 &&
                (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
                _exit(2);
            _exit(make() ? 0 : 1);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A segment under `key` that `creator` made; its id, or -1.
    int SegmentBy(uid_t creator, key_t key, size_t size, int mode = 0600) {
        if (!AsUser(creator, [&] { return shmget(key, size, IPC_CREAT | IPC_EXCL | mode) >= 0; })) return -1;
        return Track(segments_, shmget(key, 0, 0));
    }
    int QueueBy(uid_t creator, key_t key, int mode = 0600) {
        if (!AsUser(creator, [&] { return msgget(key, IPC_CREAT | IPC_EXCL | mode) >= 0; })) return -1;
        return Track(queues_, msgget(key, 0));
    }
    int PrivateSegment(size_t size) { return Track(segments_, shmget(IPC_PRIVATE, size, IPC_CREAT | 0600)); }

    // Hands the object to `owner`, as the daemon hands a segment to the
    // session's user; the creator stays.
    static bool GiveSegment(int id, uid_t owner) {
        shmid_ds status{};
        if (shmctl(id, IPC_STAT, &status) != 0) return false;
        status.shm_perm.uid = owner;
        return shmctl(id, IPC_SET, &status) == 0;
    }
    static bool GiveQueue(int id, uid_t owner) {
        msqid_ds status{};
        if (msgctl(id, IPC_STAT, &status) != 0) return false;
        status.msg_perm.uid = owner;
        return msgctl(id, IPC_SET, &status) == 0;
    }

    // Attached by this process until TearDown; null on failure.
    void* Attach(int id) {
        void* base = shmat(id, nullptr, 0);
        if (base == reinterpret_cast<void*>(-1)) return nullptr;
        mappings_.push_back(base);
        return base;
    }
    void Detach(void* base) {
        std::erase(mappings_, base);
        shmdt(base);
    }

    static bool SegmentExists(int id) {
        shmid_ds status{};
        return shmctl(id, IPC_STAT, &status) == 0;
    }
    static bool QueueExists(int id) {
        msqid_ds status{};
        return msgctl(id, IPC_STAT, &status) == 0;
    }

private:
    static int Track(std::vector<int>& ids, int id) {
        if (id >= 0) ids.push_back(id);
        return id;
    }

    std::vector<key_t> keys_;
    std::vector<int> segments_;
    std::vector<int> queues_;
    std::vector<void*> mappings_;
};
