/*
 * Loads, changes and saves GLib key files and converts their texts between UTF-8 and ISO-8859-1.
 * key_file_update ties the parts together: it takes the lock, loads the file, lets the caller
 * change the key file in memory and writes it back whole. key_file_write takes no lock itself, so
 * a caller that uses it directly must be the file's only writer.
 */
#include "config/key_file.h"

#include "config/atomic_file.h"
#include "config/file_lock.h"
#include "config/text_encoding.h"
#include "sys/log.h"

namespace {

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GTextPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

LoadedKeyFile key_file_load(const std::string& path) {
    LoadedKeyFile loaded{KeyFilePtr(g_key_file_new()), KeyFileLoad::kLoaded};
    GError* raw = nullptr;
    // Without these flags GLib drops comments and the translations for other locales at load, and
    // the next rewrite would lose them from the file.
    auto flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(loaded.file.get(), path.c_str(), flags, &raw)) {
        ErrorPtr error(raw);
        // Only "no such file" counts as missing. Any other error, such as denied access or a bad
        // line, is a failure that stops key_file_update from writing.
        bool missing = error && error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT;
        loaded.status = missing ? KeyFileLoad::kMissing : KeyFileLoad::kFailed;
    }
    return loaded;
}

bool key_file_write(const std::string& path, GKeyFile* file, mode_t new_file_mode) {
    gsize length = 0;
    GTextPtr data(g_key_file_to_data(file, &length, nullptr));
    if (!data) return false;
    if (!write_file_atomically(path, std::string_view(data.get(), length), new_file_mode)) {
        HV_LOG(LOG_LEVEL_WARN, "Cannot write settings file %s", path.c_str());
        return false;
    }
    return true;
}

bool key_file_update(const std::string& path, const std::function<void(GKeyFile*)>& change, mode_t new_file_mode) {
    // The lock lasts until the function returns, so it covers the load, the change and the write.
    // Loading before taking it could bring back values that another writer has just replaced.
    ConfigFileLock lock(path);
    if (!lock.Held()) {
        HV_LOG(LOG_LEVEL_WARN, "Cannot lock settings file %s; not changed", path.c_str());
        return false;
    }
    LoadedKeyFile loaded = key_file_load(path);
    if (loaded.status == KeyFileLoad::kFailed) {
        HV_LOG(LOG_LEVEL_WARN, "Settings file %s cannot be read or has a bad line; not changed", path.c_str());
        return false;
    }
    change(loaded.file.get());
    return key_file_write(path, loaded.file.get(), new_file_mode);
}

std::optional<std::string> key_file_get_latin1(GKeyFile* file, const char* group, const char* key) {
    if (!g_key_file_has_key(file, group, key, nullptr)) return std::nullopt;
    GTextPtr value(g_key_file_get_string(file, group, key, nullptr));
    // GLib returns null for a value it cannot decode, and the raw bytes are then used without
    // conversion or unescaping.
    if (value) return utf8_to_latin1(value.get());
    GTextPtr raw(g_key_file_get_value(file, group, key, nullptr));
    return raw ? std::string(raw.get()) : std::string();
}

void key_file_set_latin1(GKeyFile* file, const char* group, const char* key, std::string_view latin1) {
    g_key_file_set_string(file, group, key, latin1_to_utf8(latin1).c_str());
}

std::optional<bool> key_file_get_bool(GKeyFile* file, const char* group, const char* key) {
    if (!g_key_file_has_key(file, group, key, nullptr)) return std::nullopt;
    // GLib returns FALSE for a value that is no boolean, so such a key reads as false rather than
    // none.
    return g_key_file_get_boolean(file, group, key, nullptr) != FALSE;
}
