// GLib key files as the settings files use them: a fresh key file for every
// load, the whole file rewritten atomically under its lock, texts in
// ISO-8859-1 on our side and UTF-8 in the file.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// korrel.conf is read by the session's programs, so new files stay readable.
constexpr mode_t kConfigFileMode = 0644;

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

enum class KeyFileLoad {
    kLoaded,
    kMissing,  // no such file: it counts as empty
    kFailed,   // unreadable or unparsable: what the key file holds is partial
};

struct LoadedKeyFile {
    KeyFilePtr file;  // never null
    KeyFileLoad status;
};

// Comments and translated keys are kept, so that a rewrite loses none of them.
LoadedKeyFile key_file_load(const std::string& path);

// Rewrites the whole file from the key file (atomically, mode kept).
bool key_file_write(const std::string& path, GKeyFile* file, mode_t new_file_mode = kConfigFileMode);

// Read-modify-write under the file's lock. A file that exists but cannot be
// read or parsed is left as it is (false, logged): writing back what GLib
// managed to parse would drop every line after the bad one.
bool key_file_update(const std::string& path, const std::function<void(GKeyFile*)>& change,
                     mode_t new_file_mode = kConfigFileMode);

// The value as ISO-8859-1, or none when the group or key is missing. A value
// that is no UTF-8 was written as 8-bit text by an older writer and is taken
// as it stands.
std::optional<std::string> key_file_get_latin1(GKeyFile* file, const char* group, const char* key);
void key_file_set_latin1(GKeyFile* file, const char* group, const char* key, std::string_view latin1);
// Boolean reading of the key; none when missing, false when no boolean.
std::optional<bool> key_file_get_bool(GKeyFile* file, const char* group, const char* key);
