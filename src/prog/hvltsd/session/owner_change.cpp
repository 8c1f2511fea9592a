#include "session/owner_change.h"

#include <fcntl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

bool change_owner_of_regular_file(const std::string& path, uid_t uid, gid_t gid) {
    // O_NONBLOCK: a FIFO planted under the name must not hang the daemon.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // A second name may be a hard link the user made to a root file (where
    // fs.protected_hardlinks is off); a file of a third user is not ours to give.
    const bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
                    (status.st_uid == 0 || status.st_uid == uid) && fchown(fd, uid, gid) == 0;
    close(fd);
    return ok;
}

bool change_owner_of_socket(const std::string& path, uid_t uid, gid_t gid) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_nlink != 1 ||
        (status.st_uid != 0 && status.st_uid != uid))
        return false;
    return fchownat(AT_FDCWD, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0;
}

bool change_owner_of_segment(int segment_id, uid_t uid, gid_t gid) {
    if (segment_id < 0) return false;
    shmid_ds status{};
    if (shmctl(segment_id, IPC_STAT, &status) != 0) return false;
    status.shm_perm.uid = uid;
    status.shm_perm.gid = gid;
    return shmctl(segment_id, IPC_SET, &status) == 0;
}
