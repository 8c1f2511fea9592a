/*
 * Puts files on shared paths with calls that fail when the name is taken, so nothing already there
 * is overwritten. Publishing and control-file creation share one helper, which tries again once
 * after removing a leftover, and both return the device and inode of what they made. The caller
 * keeps that identity and hands it back for removal, which compares it with whatever is at the
 * path by then.
 */
#include "station_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace hvpa {
namespace {

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A file at a station path that this user's earlier session left behind
// (killed before it could clean up); anything else is not ours to remove.
bool is_own_leftover(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is none of the types below, whatever it
    // points to.
    if (lstat(path.c_str(), &st) != 0) return false;
    const mode_t type = st.st_mode & S_IFMT;
    return st.st_uid == getuid() && (type == S_IFSOCK || type == S_IFIFO || type == S_IFREG);
}

// Runs `make` (which fails with EEXIST when the path is taken); once more
// after removing this user's leftover.
template <typename Make>
bool make_replacing_leftover(const std::string& path, Make make) {
    if (make()) return true;
    if (errno != EEXIST) {
        syslog(LOG_ERR, "Cannot make %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    if (!is_own_leftover(path)) {
        syslog(LOG_ERR, "Left %s alone: it belongs to another user or is not of its kind", path.c_str());
        return false;
    }
    syslog(LOG_INFO, "Replacing %s left by an earlier session", path.c_str());
    // ENOENT means the path is already free. If someone takes it before the second try, that fails
    // with EEXIST and their file stays.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    if (make()) return true;
    syslog(LOG_ERR, "Cannot make %s: %s", path.c_str(), strerror(errno));
    return false;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& parent) {
    std::string pattern = parent + "/.hvpasession-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place.
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        // Saved because rmdir may change errno. The folder goes here, as no destructor runs after
        // a throwing constructor.
        const int error = errno;
        rmdir(path_.c_str());
        throw std::system_error(error, std::generic_category(), "open " + path_);
    }
}

PrivateFolder::~PrivateFolder() {
    // Only this user could put anything here.
    if (DIR* dir = fdopendir(dup(fd_))) {
        // Names are collected first: removing entries during readdir could disturb the walk.
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        // This closes only the duplicate; fd_ still serves unlinkat.
        closedir(dir);
        for (const std::string& name : names) unlinkat(fd_, name.c_str(), 0);
    }
    close(fd_);
    rmdir(path_.c_str());
}

std::optional<FileId> PublishFile(const PrivateFolder& folder, const char* name, const std::string& station_path) {
    struct stat st {};
    if (fstatat(folder.Descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        syslog(LOG_ERR, "The sound server made no %s/%s", folder.Path().c_str(), name);
        return std::nullopt;
    }
    // The server opens its socket and FIFO to everyone; the link runs as root.
    if (fchmodat(folder.Descriptor(), name, 0600, 0) != 0) return std::nullopt;
    // A hard link shares the inode, so `st` from above also identifies the file at the station
    // path.
    const bool linked = make_replacing_leftover(
        station_path, [&] { return linkat(folder.Descriptor(), name, AT_FDCWD, station_path.c_str(), 0) == 0; });
    unlinkat(folder.Descriptor(), name, 0);
    if (!linked) return std::nullopt;
    return id_of(st);
}

std::optional<FileId> CreateControlFile(const std::string& path) {
    int fd = -1;
    const bool made = make_replacing_leftover(path, [&] {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
    });
    if (!made) return std::nullopt;
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    // Without an identity the file could not be matched for removal later, so it goes now.
    if (!known) {
        unlink(path.c_str());
        return std::nullopt;
    }
    return id_of(st);
}

void RemoveIfSame(const std::string& path, const FileId& made) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (st.st_dev == made.device && st.st_ino == made.inode) unlink(path.c_str());
}

}  // namespace hvpa
