/*
 * Moves a file between two open folders and leaves an existing target untouched. move_cookie tries
 * a rename first, then a hard link where the rename flag is rejected, and turns to copy_cookie
 * when the folders lie on different mounts. The checks of file type, owner and size belong to the
 * copy path alone, which reads the source into memory before it creates the target.
 */
#include "cookie_move.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace hvpacook {
namespace {

// write may take fewer bytes than asked, so the loop advances past what was written; an
// interrupted call is repeated.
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
    // The spare byte reveals growth: for 256 expected bytes the buffer holds 257, and filling it
    // means failure. A file that shrank ends the loop early and fails the final comparison.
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

// Reads the source whole after checking, on the opened file, that it is a
// small regular file of ours.
MoveResult read_source(int from_dir, const char* from_name, std::vector<char>& bytes, struct stat& info) {
    // O_NONBLOCK: a FIFO planted under the cookie's name must not hang us.
    const int fd = openat(from_dir, from_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // With O_NOFOLLOW a symbolic link as the last component fails with ELOOP, which counts as
    // refused rather than as an error.
    if (fd < 0) return errno == ELOOP ? MoveResult::kRefused : MoveResult::kFailed;
    MoveResult result = MoveResult::kCopied;
    if (fstat(fd, &info) != 0) {
        result = MoveResult::kFailed;
    } else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_size > kMaxCookieSize) {
        result = MoveResult::kRefused;
    } else if (!read_exactly(fd, bytes, info.st_size)) {
        result = MoveResult::kFailed;
    }
    close(fd);
    return result;
}

}  // namespace

MoveResult copy_cookie(int from_dir, const char* from_name, int to_dir, const char* to_name) {
    std::vector<char> bytes;
    struct stat info {};
    if (const MoveResult read = read_source(from_dir, from_name, bytes, info); read != MoveResult::kCopied) return read;

    // Created 0600 and exclusively: never readable by others, never replacing.
    const int target = openat(to_dir, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL also reports EEXIST for a symbolic link at the target name, even a dangling one.
    if (target < 0) return errno == EEXIST ? MoveResult::kTargetExists : MoveResult::kFailed;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // The times are set after the data because writing would change them again, and fsync comes
    // last so that the source is removed only once the copy has been flushed.
    const bool copied = write_all(target, bytes.data(), bytes.size()) && fchmod(target, info.st_mode & 0777) == 0 &&
                        futimens(target, times) == 0 && fsync(target) == 0;
    close(target);
    if (!copied) {
        // O_EXCL guarantees that this call created the target, so the cleanup removes its own
        // partial copy.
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
        // errno now comes from linkat, not from the rename that led here.
        if (errno == EEXIST) return MoveResult::kTargetExists;
        if (errno == EXDEV) return copy_cookie(from_dir, from_name, to_dir, to_name);
        return MoveResult::kFailed;
    default: return MoveResult::kFailed;
    }
}

}  // namespace hvpacook
