#include "cookie_move.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace hvpacook {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads the whole file, which must hold exactly `expected` bytes.
bool read_exactly(int fd, std::vector<char>& bytes, off_t expected) {
    bytes.resize(static_cast<std::size_t>(expected) + 1);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = read(fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        if (total == bytes.size()) return false;  // grew while we read
    }
    bytes.resize(total);
    return total == static_cast<std::size_t>(expected);
}

}  // namespace

MoveResult copy_cookie(int from_dir, const char* from_name, int to_dir, const char* to_name) {
    // O_NONBLOCK: a FIFO planted under the cookie's name must not hang us.
    Fd source(openat(from_dir, from_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) return errno == ELOOP ? MoveResult::kRefused : MoveResult::kFailed;
    struct stat info {};
    if (fstat(source.get(), &info) != 0) return MoveResult::kFailed;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_size > kMaxCookieSize) {
        return MoveResult::kRefused;
    }
    std::vector<char> bytes;
    if (!read_exactly(source.get(), bytes, info.st_size)) return MoveResult::kFailed;

    Fd target(openat(to_dir, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) return errno == EEXIST ? MoveResult::kTargetExists : MoveResult::kFailed;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    const bool copied = write_all(target.get(), bytes.data(), bytes.size()) &&
                        fchmod(target.get(), info.st_mode & 0777) == 0 && futimens(target.get(), times) == 0 &&
                        fsync(target.get()) == 0;
    if (!copied) {
        unlinkat(to_dir, to_name, 0);
        return MoveResult::kFailed;
    }
    unlinkat(from_dir, from_name, 0);
    return MoveResult::kCopied;
}

MoveResult move_cookie(int from_dir, const char* from_name, int to_dir, const char* to_name) {
    if (renameat2(from_dir, from_name, to_dir, to_name, RENAME_NOREPLACE) == 0) return MoveResult::kMoved;
    switch (errno) {
    case EEXIST: return MoveResult::kTargetExists;
    case EXDEV: return copy_cookie(from_dir, from_name, to_dir, to_name);
    case EINVAL:
        // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
        if (linkat(from_dir, from_name, to_dir, to_name, 0) == 0) {
            unlinkat(from_dir, from_name, 0);
            return MoveResult::kMoved;
        }
        if (errno == EEXIST) return MoveResult::kTargetExists;
        if (errno == EXDEV) return copy_cookie(from_dir, from_name, to_dir, to_name);
        return MoveResult::kFailed;
    default: return MoveResult::kFailed;
    }
}

}  // namespace hvpacook
