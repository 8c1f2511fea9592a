#include "config/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "sys/sync.h"

std::string config_lock_path(const std::string& config_path) { return config_path + ".lock"; }

ConfigFileLock::ConfigFileLock(const std::string& config_path, int timeout_ms) {
    // Owner-only, so that no other user can open the lock file and hold the
    // writers off.
    int fd = open(config_lock_path(config_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    constexpr int kPollMs = 5;
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += kPollMs) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= timeout_ms) {
            close(fd);
            return;
        }
        sleep_ms(kPollMs);
    }
    fd_ = fd;
}

ConfigFileLock::~ConfigFileLock() {
    if (fd_ >= 0) close(fd_);
}
