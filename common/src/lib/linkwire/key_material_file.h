// Reading the installation's device-link key material, on the server and on
// the device alike: a file that only its owner (root or the reading
// process's user) can read or write, holding 1 to `max_size` bytes. Anything
// else is refused with its reason, so that a file planted or opened up by
// another user never becomes the shared secret.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace linkwire {

// The most key material a file may hold, on both sides of the link.
constexpr std::size_t kMaxKeyMaterialSize = 520;

struct KeyMaterialRead {
    std::size_t size = 0;  // bytes placed in the caller's buffer
    bool missing = false;  // no file: the built-in material serves
    std::string refusal;   // non-empty: the file is there but unfit
};

// Reads into `buffer`, which must hold at least max_size + 1 bytes (the
// extra byte shows a file that is too long). The caller owns the buffer
// and wipes it.
inline KeyMaterialRead ReadKeyMaterialFile(const std::string& path, std::span<uint8_t> buffer, std::size_t max_size) {
    KeyMaterialRead result;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.missing = errno == ENOENT;
        if (errno == ELOOP) {
            result.refusal = "it is a symbolic link";
        } else if (!result.missing) {
            result.refusal = std::string("it cannot be opened: ") + std::strerror(errno);
        }
        return result;
    }
    const std::size_t room = buffer.size() < max_size + 1 ? buffer.size() : max_size + 1;
    struct stat info {};
    std::size_t filled = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.refusal = "it is not a regular file";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        result.refusal = "others than its owner may read or write it";
    } else if (info.st_uid != 0 && info.st_uid != geteuid()) {
        result.refusal = "it is owned by user " + std::to_string(info.st_uid) + ", not by root";
    }
    while (result.refusal.empty() && filled < room) {
        const ssize_t got = read(fd, buffer.data() + filled, room - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result.refusal = std::string("it cannot be read: ") + std::strerror(errno);
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    close(fd);
    if (result.refusal.empty() && (filled == 0 || filled > max_size)) {
        result.refusal = "it must hold 1 to " + std::to_string(max_size) + " bytes";
    }
    if (result.refusal.empty()) result.size = filled;
    return result;
}

}  // namespace linkwire
