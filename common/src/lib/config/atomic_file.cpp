/*
 * Writes the contents to a temporary file, gives it the old file's mode and owner, and renames it
 * over the target only after every required step has succeeded.
 */
#include "config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        // write may take only part of the data, so the loop drops what was taken and goes on with
        // the rest.
        ssize_t written = write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view contents, mode_t new_file_mode) {
    struct stat old {};
    bool exists = stat(path.c_str(), &old) == 0;
    mode_t mode = exists ? (old.st_mode & 07777) : new_file_mode;

    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp_path(pattern.begin(), pattern.end());
    temp_path.push_back('\0');
    int fd = mkostemp(temp_path.data(), O_CLOEXEC);
    if (fd < 0) return false;

    // mkostemp creates the file with mode 0600, and fchmod sets the wanted mode regardless of the
    // umask.
    bool ok = write_all(fd, contents) && fchmod(fd, mode) == 0;
    if (ok && exists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Only root can hand the file back to its owner; anyone else keeps
        // the file as their own, as any editor would.
        (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    // The data must reach the disk before the rename makes it visible under the real name.
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp_path.data(), path.c_str()) == 0;
    if (!ok) unlink(temp_path.data());
    return ok;
}
