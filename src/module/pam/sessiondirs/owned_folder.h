// Folders that root makes or opens on a user's behalf, reached only
// through descriptors: a link that the user puts in the way is never
// followed, and no path is looked up twice between a check and its use.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>

// One open descriptor, closed with its holder; -1 for none.
class FolderFd {
public:
    FolderFd() = default;
    explicit FolderFd(int fd) : fd_(fd) {}
    FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderFd& operator=(FolderFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd() {
        if (fd_ >= 0) close(fd_);
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens the folder `name` of the folder `dir` (or a path when `dir` is
// AT_FDCWD) without following a link in its last part: a link fails with
// ELOOP, anything else but a folder with ENOTDIR.
FolderFd open_folder_at(int dir, const char* name);

// The path through which the kernel reaches the open folder itself
// ("/proc/self/fd/<n>"), for calls that take only paths, such as mount.
std::string descriptor_path(const FolderFd& folder);

// Binds the open folder `source` over the open folder `target`.
bool bind_folder(const FolderFd& source, const FolderFd& target);
