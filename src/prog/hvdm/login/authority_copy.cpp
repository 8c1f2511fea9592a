/*
 * Moves a small file's bytes through memory, in two steps that can run under different user ids.
 * Reading gives the whole content or nothing, never a part of it. Writing fills a temporary file
 * and renames it within the same folder, so a reader of the target sees either the old file or the
 * complete new one.
 */
#include "authority_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A few cookies of a few displays; anything larger is not one.
constexpr off_t kMaxAuthoritySize = 64 * 1024;

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt write, and write may take fewer bytes than offered; both cases go
        // on from `done`.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> read_authority(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "cannot open the authority file %s: %s", path.c_str(), strerror(errno));
        return std::nullopt;
    }
    struct stat info;
    std::optional<std::string> cookie;
    // Checked on the open descriptor, not the path, so the file checked is the file read even if
    // the name changes hands meanwhile. The size limit also bounds the allocation below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > kMaxAuthoritySize) {
        syslog(LOG_ERR, "refusing the authority file %s: not a regular file of an authority file's size", path.c_str());
    } else {
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            // Zero here means the file shrank after fstat. `done` then stays short and nothing is
            // returned, instead of a cookie padded with zero bytes.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        if (done == bytes.size()) {
            cookie = std::move(bytes);
        } else {
            syslog(LOG_ERR, "cannot read the authority file %s", path.c_str());
        }
    }
    close(fd);
    return cookie;
}

bool write_user_authority(const std::string& path, const std::string& cookie) {
    std::string temporary = path + ".hvlogin-XXXXXX";
    // mkstemp creates with O_EXCL: it never opens what stands at the name.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "cannot create %s: %s", temporary.c_str(), strerror(errno));
        return false;
    }
    const bool written = fchmod(fd, 0600) == 0 && write_all(fd, cookie);
    // close can overwrite errno, so the reason of a failed fchmod or write is kept for the log.
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(temporary.c_str(), path.c_str()) == 0) return true;
    syslog(LOG_ERR, "cannot write %s: %s", path.c_str(), strerror(written && closed ? errno : saved));
    unlink(temporary.c_str());
    return false;
}
