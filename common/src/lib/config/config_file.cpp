/*
 * Turns each getter into a fresh load of the file and each setter into one locked key_file_update,
 * so the path is the only state an object holds. The load status is not looked at by the getters:
 * a missing file acts as an empty one and gives the defaults.
 */
#include "config/config_file.h"

#include "config/key_file.h"

configFile::configFile(std::string path) : path_(std::move(path)) {}

configFile::~configFile() = default;

bool configFile::GetBool(const char* group, const char* key) const {
    LoadedKeyFile loaded = key_file_load(path_);
    return key_file_get_bool(loaded.file.get(), group, key).value_or(false);
}

bool configFile::GetInt(const char* group, const char* key, int* value) const {
    if (!value) return false;
    LoadedKeyFile loaded = key_file_load(path_);
    // GLib's integer getter returns 0 for a missing key too, so presence is tested separately.
    // `value` stays untouched when the key is missing.
    if (!g_key_file_has_key(loaded.file.get(), group, key, nullptr)) return false;
    *value = g_key_file_get_integer(loaded.file.get(), group, key, nullptr);
    return true;
}

std::string configFile::GetString(const char* group, const char* key) const {
    LoadedKeyFile loaded = key_file_load(path_);
    return key_file_get_latin1(loaded.file.get(), group, key).value_or(std::string());
}

bool configFile::SetBool(const char* group, const char* key, bool value) const {
    return key_file_update(path_, [&](GKeyFile* file) { g_key_file_set_boolean(file, group, key, value); });
}

bool configFile::SetInt(const char* group, const char* key, int value) const {
    return key_file_update(path_, [&](GKeyFile* file) { g_key_file_set_integer(file, group, key, value); });
}

bool configFile::SetString(const char* group, const char* key, const std::string& value) const {
    return key_file_update(path_, [&](GKeyFile* file) { key_file_set_latin1(file, group, key, value); });
}

// The flag tells a stored 0 from no setting: "capture=0" gives (true, 0), a missing key (false,
// 0).
std::pair<bool, int> configFile::GetIntPair(const char* group, const char* key) const {
    int value = 0;
    bool found = GetInt(group, key, &value);
    return {found, found ? value : 0};
}
