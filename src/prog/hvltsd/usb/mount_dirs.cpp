/*
 * Makes, opens and removes the directories that volumes are mounted on. Making and removing in a
 * user's home goes through run_as_user: a forked child takes the user's ids, works relative to
 * open descriptors and sends back one int, -errno on failure. For a new directory that int is the
 * suffix used, from which the parent rebuilds the path. Opening a user's directory stays in the
 * calling process and checks the owner instead. The shared variants work in-process with the
 * caller's own ids.
 */
#include "usb/mount_dirs.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "sys/log.h"

namespace {

// Everything below that runs in a forked child sticks to system calls and
// stack buffers: the daemon has threads, and a child of a threaded process may
// find any lock held.

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same number twice, the second time perhaps a descriptor that another
    // thread has just opened.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// name, or name + "-" + suffix; false when it does not fit.
bool candidate_name(const char* name, unsigned suffix, char* out, std::size_t size) {
    std::size_t length = strlen(name);
    char digits[12];
    std::size_t count = 0;
    if (suffix > 0) {
        for (unsigned rest = suffix; rest > 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    }
    // Name, dash, digits and the closing null: "STICK" with suffix 12 needs 5 + 3 + 1 = 9 bytes.
    std::size_t needed = length + (count > 0 ? 1 + count : 0) + 1;
    if (needed > size) return false;
    memcpy(out, name, length);
    if (count > 0) {
        out[length++] = '-';
        while (count > 0) out[length++] = digits[--count];
    }
    out[length] = '\0';
    return true;
}

// mkdirat fails on any existing name, a symbolic link included, so the first
// name it accepts is ours. Answers the suffix used, or -errno.
int mkdir_unique(int dir_fd, const char* name, mode_t mode) {
    char candidate[NAME_MAX + 1];
    for (unsigned suffix = 0; suffix <= kMaxMountDirSuffix; ++suffix) {
        // A 255-byte name fits bare, but ends the search here once it needs a suffix.
        if (!candidate_name(name, suffix, candidate, sizeof candidate)) return -ENAMETOOLONG;
        if (mkdirat(dir_fd, candidate, mode) == 0) return static_cast<int>(suffix);
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

// The user's media folder, made when missing, opened without following a link.
int open_user_media(const char* home) {
    Fd home_fd(open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home_fd.ok()) return -errno;
    bool created = mkdirat(home_fd.get(), kUserMediaFolder, 0700) == 0;
    // EEXIST does not tell what the name is; the openat below refuses a link or a plain file.
    if (!created && errno != EEXIST) return -errno;
    int media = openat(home_fd.get(), kUserMediaFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return media >= 0 ? media : -errno;
}

// Runs `work` in a child with the user's ids and answers its result (or
// -errno of a failed change of ids).
int run_as_user(const UserAccount& user, const std::function<int()>& work) {
    int result_pipe[2];
    if (pipe2(result_pipe, O_CLOEXEC) != 0) return -errno;
    pid_t child = fork();
    if (child < 0) {
        int error = errno;
        close(result_pipe[0]);
        close(result_pipe[1]);
        return -error;
    }
    if (child == 0) {
        int result;
        // The user id goes last: once root's is given up, the groups can no longer be changed.
        // Setting the real, effective and saved ids together leaves no way back.
        if (setgroups(user.groups.size(), user.groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            result = -errno;
        } else {
            // The mode given to mkdirat now applies exactly. The child's umask is its own, so the
            // daemon's stays as it was.
            umask(0);
            result = work();
        }
        ssize_t ignored = write(result_pipe[1], &result, sizeof result);
        (void)ignored;
        // Skips the exit handlers and stdio buffers copied from the parent, which would otherwise
        // run or be flushed twice.
        _exit(0);
    }
    // With this end still open, the read below would never see end of file if the child died
    // before writing.
    close(result_pipe[1]);
    int result = -EIO;
    ssize_t got;
    while ((got = read(result_pipe[0], &result, sizeof result)) < 0 && errno == EINTR) {
    }
    // A child that died without answering gives a read of 0 bytes, which becomes -EIO.
    if (got != sizeof result) result = -EIO;
    close(result_pipe[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return result;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// Must spell the suffix as candidate_name does, or the parent would report a path that the child
// did not make.
std::string with_suffix(const std::string& name, int suffix) {
    return suffix == 0 ? name : name + "-" + std::to_string(suffix);
}

}  // namespace

std::string user_media_path(const UserAccount& user) {
    // "/home/u//" becomes "/home/u", while "/" stays. Other functions here match paths against
    // this result by prefix, so one home must give one spelling.
    std::string home = user.home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return join(home, kUserMediaFolder);
}

std::optional<std::string> make_user_mount_dir(const UserAccount& user, const std::string& name) {
    // Plain pointers taken before the fork spare the child any string building, which could need
    // the allocator's lock.
    const char* home = user.home.c_str();
    const char* leaf = name.c_str();
    int result = run_as_user(user, [home, leaf] {
        int media = open_user_media(home);
        if (media < 0) return media;
        int suffix = mkdir_unique(media, leaf, 0700);
        close(media);
        return suffix;
    });
    if (result < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "No mount directory %s in %s for user %s: %s", name.c_str(),
               user_media_path(user).c_str(), user.name.c_str(), strerror(-result));
        return std::nullopt;
    }
    return join(user_media_path(user), with_suffix(name, result));
}

std::optional<std::string> make_shared_mount_dir(const std::string& base, const std::string& name) {
    if (mkdir(base.c_str(), 0770) != 0 && errno != EEXIST) {
        HV_LOG(LOG_LEVEL_ERROR, "No mount folder %s: %s", base.c_str(), strerror(errno));
        return std::nullopt;
    }
    Fd base_fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int result = base_fd.ok() ? mkdir_unique(base_fd.get(), name.c_str(), 0777) : -errno;
    if (result < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "No mount directory %s in %s: %s", name.c_str(), base.c_str(), strerror(-result));
        return std::nullopt;
    }
    return join(base, with_suffix(name, result));
}

bool remove_user_mount_dir(const UserAccount& user, const std::string& path) {
    // The closing "/" keeps "/home/u/media-old/x" from matching.
    const std::string folder = user_media_path(user) + "/";
    if (path.compare(0, folder.size(), folder) != 0 || path.find('/', folder.size()) != std::string::npos) {
        HV_LOG(LOG_LEVEL_ERROR, "%s is no mount directory of user %s, left in place", path.c_str(), user.name.c_str());
        return false;
    }
    const char* home = user.home.c_str();
    const char* leaf = path.c_str() + folder.size();
    int result = run_as_user(user, [home, leaf] {
        Fd home_fd(open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!home_fd.ok()) return -errno;
        Fd media(openat(home_fd.get(), kUserMediaFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!media.ok()) return -errno;
        // AT_REMOVEDIR makes this act as rmdir: a plain file or a directory with contents stays.
        return unlinkat(media.get(), leaf, AT_REMOVEDIR) == 0 ? 0 : -errno;
    });
    if (result < 0) HV_LOG(LOG_LEVEL_WARN, "Mount directory %s not removed: %s", path.c_str(), strerror(-result));
    return result == 0;
}

bool remove_shared_mount_dir(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return true;
    HV_LOG(LOG_LEVEL_WARN, "Mount directory %s not removed: %s", path.c_str(), strerror(errno));
    return false;
}

std::optional<std::string> user_mount_dir_name(const UserAccount& user, const std::string& path) {
    const std::string media = user_media_path(user);
    // At least one character must follow the slash: with "/home/u/media" (13 characters) the path
    // needs 15 or more, and the name starts at index 14.
    if (path.size() <= media.size() + 1 || path.compare(0, media.size() + 1, media + "/") != 0 ||
        path.find('/', media.size() + 1) != std::string::npos) {
        HV_LOG(LOG_LEVEL_ERROR, "Mount directory %s is not in %s", path.c_str(), media.c_str());
        return std::nullopt;
    }
    return path.substr(media.size() + 1);
}

namespace {

// O_PATH with O_NOFOLLOW would open a symbolic link itself; O_DIRECTORY turns that into a failure.
constexpr int kPathStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Keeps `fd` only when it is a directory of the user's.
int keep_if_users_dir(const UserAccount& user, int fd) {
    struct stat info {};
    // Looks at the open descriptor, not at a path, so what was checked is what the caller gets. A
    // refused descriptor is closed here, and -1 passes through.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user.uid)) {
        close(fd);
        return -1;
    }
    return fd;
}

int open_media_folder_quietly(const UserAccount& user) {
    Fd home(open(user.home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return keep_if_users_dir(user, home.ok() ? openat(home.get(), kUserMediaFolder, kPathStep) : -1);
}

}  // namespace

int open_user_media_folder(const UserAccount& user) {
    int folder = open_media_folder_quietly(user);
    if (folder < 0)
        HV_LOG(LOG_LEVEL_ERROR, "Media folder %s is not the user's own directory", user_media_path(user).c_str());
    return folder;
}

int open_user_mount_dir(const UserAccount& user, const std::string& path) {
    std::optional<std::string> name = user_mount_dir_name(user, path);
    // user_mount_dir_name has already logged the reason.
    if (!name) return -1;
    Fd folder(open_media_folder_quietly(user));
    // This descriptor stays valid after folder closes; the caller has to close it.
    int dir = keep_if_users_dir(user, folder.ok() ? openat(folder.get(), name->c_str(), kPathStep) : -1);
    if (dir < 0) HV_LOG(LOG_LEVEL_ERROR, "Mount directory %s changed before the mount", path.c_str());
    return dir;
}
