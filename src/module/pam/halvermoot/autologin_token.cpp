#include "autologin_token.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "config/key_file.h"
#include "sys/wiped_buffer.h"

namespace {

// Far more than a key file with one key needs.
constexpr size_t kMaxFileSize = 64 * 1024;

// Empty when only root can have written the file.
std::string ownership_problem(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "is no regular file";
    if (info.st_uid != 0) return "is not owned by root";
    const bool group_writes = (info.st_mode & S_IWGRP) != 0 && info.st_gid != 0;
    if ((info.st_mode & S_IWOTH) != 0 || group_writes) return "can be written by others";
    if (info.st_size < 0 || static_cast<size_t>(info.st_size) > kMaxFileSize) return "is too large";
    return {};
}

// The whole file from the descriptor whose checks were made.
bool read_all(int fd, std::string& text) {
    text.reserve(kMaxFileSize);  // no reallocation leaves a copy behind
    char chunk[4096];
    bool whole = false;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || text.size() + static_cast<size_t>(got) > kMaxFileSize) {
            whole = got == 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    wipe_bytes(chunk, sizeof chunk);
    return whole;
}

void wipe(std::string& text) { wipe_bytes(text.data(), text.size()); }

}  // namespace

AutologinToken::~AutologinToken() { wipe(token); }

TokenText autologin_token_from_text(std::string_view text, std::string& token) {
    KeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        return TokenText::kUnparsable;
    }
    std::optional<std::string> value = key_file_get_latin1(file.get(), kAutologinTokenGroup, kAutologinTokenKey);
    if (!value) return TokenText::kNoKey;
    wipe(token);
    token = *value;
    wipe(*value);
    return TokenText::kFound;
}

namespace {

// The checks are made on what was opened, and only that is read.
void read_opened(int fd, AutologinToken& result) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        result.problem = std::string("cannot be examined: ") + std::strerror(errno);
        return;
    }
    result.problem = ownership_problem(info);
    if (!result.problem.empty()) return;
    std::string text;
    if (!read_all(fd, text)) {
        result.problem = "cannot be read";
    } else if (autologin_token_from_text(text, result.token) == TokenText::kUnparsable) {
        // A file without the key means the default; one that does not parse
        // is reported, since the administrator meant to set something.
        result.problem = "cannot be parsed";
    }
    wipe(text);
}

}  // namespace

AutologinToken read_autologin_token(const char* path) {
    AutologinToken result;
    // No link is followed, and a FIFO does not hold the caller.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) result.problem = std::string("cannot be opened: ") + std::strerror(errno);
        return result;
    }
    read_opened(fd, result);
    close(fd);
    return result;
}
