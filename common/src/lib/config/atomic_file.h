// Whole-file replacement that never leaves a half-written settings file: the
// new contents go to a temporary file in the same folder, which is then
// renamed over the old one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Keeps the mode (and, where this process may, the owner) of an existing
// file; a new file gets `new_file_mode` whatever the umask.
bool write_file_atomically(const std::string& path, std::string_view contents, mode_t new_file_mode);
