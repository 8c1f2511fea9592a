// Moving the old cookie to its new place without ever replacing a file.
#pragma once

#include <sys/types.h>

namespace hvpacook {

enum class MoveResult {
    kMoved,         // renamed (or linked and unlinked) on the same mount
    kCopied,        // copied across mounts, source removed
    kTargetExists,  // a cookie already stands at the new place; nothing moved
    kRefused,       // the source is not a small regular file of ours
    kFailed,        // any other error; the source is left as it was
};

// Largest cookie that is copied; real cookies are 256 bytes.
constexpr off_t kMaxCookieSize = 64 * 1024;

// Moves `from_name` in folder `from_dir` to `to_name` in folder `to_dir`.
// Where the folders lie on different mounts, the file is copied with its
// mode and times (created 0600, exclusively, never through a link) and the
// source removed only after the whole copy.
MoveResult move_cookie(int from_dir, const char* from_name, int to_dir, const char* to_name);

// Copies only; exposed so that tests reach it without a second mount.
MoveResult copy_cookie(int from_dir, const char* from_name, int to_dir, const char* to_name);

}  // namespace hvpacook
