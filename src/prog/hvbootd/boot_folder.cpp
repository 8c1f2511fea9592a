#include "boot_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Read-write, though only ever read: a file that cannot be opened so (on a
// read-only mount, or immutable) is not served. Non-blocking, so that a FIFO
// is refused once it is open instead of waiting.
constexpr int kFileFlags = O_RDWR | O_NONBLOCK | O_NOCTTY;

// Tries again after a rename in the folder tree made the kernel unsure of
// a "..": a few times, then the open fails.
constexpr int kOpenat2Attempts = 4;

const char* link_refusal(int error) {
    switch (error) {
    case EXDEV: return "a link that leads out of the boot folder";
    case ELOOP: return "a link to another link";
    case ENOENT: return "a link to nothing";
    default: return "a link that cannot be followed";
    }
}

// The target of the link `name` of the folder, opened beneath it.
int open_link_target(int dir_fd, const std::string& folder, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = readlinkat(dir_fd, name.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) == text.size()) {
        if (length >= 0) errno = ENAMETOOLONG;
        return -1;
    }
    text.resize(static_cast<size_t>(length));
    if (text.front() != '/') return open_beneath(dir_fd, text, kFileFlags);
    // An absolute link counts when it names a path beneath the folder's own.
    const std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), free);
    if (!real) return -1;
    const fs::path inside = fs::path(text).lexically_normal().lexically_relative(real.get());
    if (inside.empty() || *inside.begin() == "..") {
        errno = EXDEV;
        return -1;
    }
    return open_beneath(dir_fd, inside.string(), kFileFlags);
}

}  // namespace

BootFile open_boot_file(const std::string& folder, const std::string& name) {
    BootFile file;
    const int dir_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return file;
    bool via_link = false;
    int fd = openat(dir_fd, name.c_str(), kFileFlags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) {
        via_link = true;
        fd = open_link_target(dir_fd, folder, name);
        if (fd < 0) file.refusal = link_refusal(errno);
    } else if (fd < 0 && errno != ENOENT) {
        file.refusal = "it cannot be opened";
    }
    (void)close(dir_fd);
    if (fd < 0) return file;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        (void)close(fd);
        file.refusal = via_link ? "a link to something that is not a regular file" : "not a regular file";
        return file;
    }
    file.fd = fd;
    file.size = static_cast<uint64_t>(info.st_size);
    return file;
}

int open_beneath(int dir_fd, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < kOpenat2Attempts; ++attempt) {
        const long fd = syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS) return open_beneath_by_walk(dir_fd, path, flags);
        if (errno != EAGAIN) return -1;
    }
    return -1;
}

int open_beneath_by_walk(int dir_fd, const std::string& path, int flags) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (path.front() == '/') {
        errno = EXDEV;
        return -1;
    }
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    // The folders entered below `dir_fd`, innermost last: ".." leaves the
    // innermost, and leaving `dir_fd` itself is refused.
    std::vector<int> folders;
    auto current = [&] { return folders.empty() ? dir_fd : folders.back(); };
    int result = -1;
    bool failed = false;
    for (size_t i = 0; i < parts.size() && !failed; ++i) {
        if (parts[i] == "..") {
            if (folders.empty()) {
                errno = EXDEV;
                failed = true;
            } else {
                (void)close(folders.back());
                folders.pop_back();
            }
        } else if (i + 1 < parts.size()) {
            const int fd = openat(current(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            failed = fd < 0;
            if (!failed) folders.push_back(fd);
        } else {
            result = openat(current(), parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            failed = result < 0;
        }
    }
    // A path without a last name ("sub/..", "./") names a folder.
    if (!failed && result < 0) result = openat(current(), ".", flags | O_CLOEXEC);
    const int error = errno;
    for (int fd : folders) (void)close(fd);
    errno = error;
    return result;
}
