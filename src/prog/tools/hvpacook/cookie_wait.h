// Waiting for the old cookie and the mark without burning CPU time.
#pragma once

#include <chrono>
#include <optional>

namespace hvpacook {

using namespace std::chrono_literals;

// True when `name` exists in folder `dir` (a link counts as existing).
bool exists_at(int dir, const char* name);

// Waits until `name` exists in `dir` and its writer has closed it (or, for a
// file that was already there, until its size and time stop changing).
// Sleeps in inotify on the folder, with a slow poll as fall-back where no
// event comes. False after `limit`; without one it waits until the process
// is ended.
bool wait_for_cookie(int dir, const char* name, std::optional<std::chrono::milliseconds> limit);

// Waits until the size and modification time of `name` stay the same for
// one interval, at most `limit`; false when it kept changing or vanished.
bool wait_until_steady(int dir, const char* name, std::chrono::milliseconds limit);

// Tests for the mark up to `tries` times, `interval` apart, the first at
// once; removes it when found. True when it was found.
bool remove_mark_when_seen(int dir, const char* name, int tries, std::chrono::milliseconds interval);

}  // namespace hvpacook
