/*
 * Waits for files to appear in an open folder, sleeping between looks. wait_for_cookie combines
 * inotify events with a look at least about once a second; a file that an event reported as
 * finished is accepted at once, while one found by looking must first pass wait_until_steady.
 * remove_mark_when_seen uses plain timed looks instead. Names are resolved against the caller's
 * folder descriptor, which stays open and belongs to the caller.
 */
#include "cookie_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace hvpacook {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFallbackPoll = 1s;
constexpr auto kSteadyInterval = 200ms;

// True when the buffer holds a finished write or a move-in of `name`.
bool names_finished_file(const char* buffer, ssize_t length, const char* name) {
    // One read can return several events, each a header followed by len bytes of name. With a
    // 16-byte header and a len of 16, the next event starts at offset 32.
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        // len includes the name's closing NUL and padding, so the comparison runs to the end of
        // the name: a longer name with the same beginning does not match.
        if (event->len > 0 && (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) &&
            std::strncmp(event->name, name, event->len) == 0) {
            return true;
        }
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
}

}  // namespace

bool exists_at(int dir, const char* name) {
    struct stat info {};
    return fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool wait_for_cookie(int dir, const char* name, std::optional<std::chrono::milliseconds> limit) {
    const std::optional<Clock::time_point> deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    auto time_left = [&] { return !deadline || Clock::now() < *deadline; };
    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify >= 0) {
        // inotify takes a path, not a descriptor. This link leads to the very folder that dir
        // holds open, even if it has been renamed.
        const std::string folder = "/proc/self/fd/" + std::to_string(dir);
        inotify_add_watch(notify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    // Watch first, then look: a cookie written in between is not missed.
    bool found = false;
    bool seen_closed = false;
    while (!found && time_left()) {
        if (exists_at(dir, name)) {
            found = true;
            break;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kFallbackPoll);
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            // With 300 ms left the wait is 300 ms, not the full second. If the deadline has passed
            // since the loop test, left is negative and becomes 0, because poll takes a negative
            // timeout as no limit.
            wait = std::max(0ms, std::min(wait, left));
        }
        const int timeout = static_cast<int>(wait.count());
        // Without inotify each round is a sleep and a look, so the cookie is noticed up to a
        // second late.
        if (notify < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
            continue;
        }
        pollfd wait_on{notify, POLLIN, 0};
        if (poll(&wait_on, 1, timeout) > 0) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = read(notify, buffer, sizeof buffer);
            // An event tells of the past: the file may have been moved away since, so its presence
            // is tested again.
            if (length > 0 && names_finished_file(buffer, length, name) && exists_at(dir, name)) {
                found = true;
                seen_closed = true;
            }
        }
    }
    if (notify >= 0) close(notify);
    if (!found) return false;
    if (seen_closed) return true;
    // Found by looking, perhaps while its writer still writes.
    return wait_until_steady(dir, name, 5s);
}

bool wait_until_steady(int dir, const char* name, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    struct stat before {};
    if (fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return false;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(kSteadyInterval);
        struct stat after {};
        if (fstatat(dir, name, &after, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // The time is compared to the nanosecond as well, since a rewrite of equal length leaves
        // the size unchanged.
        if (after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
            after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
            return true;
        }
        // Each look is compared with the one before it, not with the first: sizes 100, 200, 200
        // with a settled time are steady at the third look.
        before = after;
    }
    return false;
}

bool remove_mark_when_seen(int dir, const char* name, int tries, std::chrono::milliseconds interval) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        // The sleep stands before each look but the first, so no time is lost after the last one.
        // With tries at 0 nothing is looked for.
        if (attempt > 0) std::this_thread::sleep_for(interval);
        if (exists_at(dir, name)) {
            unlinkat(dir, name, 0);
            return true;
        }
    }
    return false;
}

}  // namespace hvpacook
