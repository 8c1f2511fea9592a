// The display's X cookie, from the module's root-only authority file into
// the user's own ~/.Xauthority.
#pragma once

#include <optional>
#include <string>

// The file's bytes, read without following a link; nothing when it is no
// regular file, larger than an authority file gets, or unreadable (logged).
std::optional<std::string> read_authority(const std::string& path);

// Writes `cookie` as the calling process (already the user: the folder is
// the user's) into a new file beside `path`, mode 0600, then renames it
// over `path`, so a link or another file at `path` is replaced, never
// followed or written through. False on failure (logged).
bool write_user_authority(const std::string& path, const std::string& cookie);
