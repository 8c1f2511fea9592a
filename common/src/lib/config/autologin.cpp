/*
 * Stores and looks up the automatic log-in user of a station, using the station name as the key
 * file group. The setters differ only in the flags and user they pass to autologin_write, which
 * picks the shared configuration file or the station's own run-time file. With pending_link set,
 * run-time writes go to a pending file that autologin_read does not look at until
 * autologin_install_runtime has renamed it into place.
 */
#include "config/autologin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "config/key_file.h"

namespace {

struct StationEntry {
    std::string user;
    bool enabled = false;
};

// A file that does not load gives no entry, even where GLib parsed part of it.
StationEntry read_entry(const std::string& path, const char* name) {
    StationEntry entry;
    LoadedKeyFile loaded = key_file_load(path);
    if (loaded.status != KeyFileLoad::kLoaded) return entry;
    entry.user = key_file_get_latin1(loaded.file.get(), name, kAutologinUserKey).value_or(std::string());
    entry.enabled = key_file_get_bool(loaded.file.get(), name, kAutologinEnableKey).value_or(false);
    return entry;
}

// A null user leaves the stored name alone, while the enable key is written every time. The
// preselect key is only ever set here, never cleared.
void set_entry(GKeyFile* file, const char* name, const char* user, bool enable, int flags) {
    if (user) key_file_set_latin1(file, name, kAutologinUserKey, user);
    g_key_file_set_boolean(file, name, kAutologinEnableKey, enable);
    if (flags & AUTOLOGIN_WRITE_PRESELECT) g_key_file_set_boolean(file, name, kPreselectedUserKey, TRUE);
}

// The run-time file (or a link's pending one) has one writer and always
// starts afresh, so there is nothing to read back and no one to lock out.
void write_runtime(const char* name, const char* user, int flags, const AutologinPaths& paths) {
    mkdir(paths.runtime_dir.c_str(), 0700);
    std::string path =
        paths.pending_link ? paths.PendingRuntimeFile(name, paths.pending_link) : paths.RuntimeFile(name);
    // The old file goes first, so an empty user leaves none behind. It also means that
    // key_file_write finds no earlier mode to keep and uses its default for new files.
    unlink(path.c_str());
    if (!user || !*user) return;
    KeyFilePtr file(g_key_file_new());
    set_entry(file.get(), name, user, (flags & AUTOLOGIN_WRITE_ENABLE) != 0, flags);
    key_file_write(path, file.get());
}

void write_config(const char* name, const char* user, int flags, const AutologinPaths& paths) {
    // Without a user the entry cannot be enabled, whatever the flags say. A null user keeps the
    // stored name, but an empty one overwrites it with an empty text.
    bool enable = user && *user && (flags & AUTOLOGIN_WRITE_ENABLE);
    key_file_update(paths.ConfigFile(), [&](GKeyFile* file) { set_entry(file, name, user, enable, flags); });
}

}  // namespace

std::string AutologinPaths::ConfigFile() const { return config_dir + "/" + kAutologinConfigName; }

std::string AutologinPaths::RuntimeFile(const char* station_name) const {
    // The first call only measures. "/var/run/lts" and station "ts1" give 26 characters, so the
    // buffer gets 27 bytes with the terminator.
    int length = std::snprintf(nullptr, 0, kAutologinRuntimeFormat, runtime_dir.c_str(), station_name);
    std::vector<char> path(static_cast<size_t>(length) + 1);
    std::snprintf(path.data(), path.size(), kAutologinRuntimeFormat, runtime_dir.c_str(), station_name);
    return path.data();
}

// Link 7 of station "ts1" gets "ts1.autologin.7" in the run-time folder, on the same file system
// as the file it will replace.
std::string AutologinPaths::PendingRuntimeFile(const char* station_name, int link) const {
    return RuntimeFile(station_name) + "." + std::to_string(link);
}

int autologin_read(const char* name, std::string& user, const AutologinPaths& paths) {
    StationEntry runtime = read_entry(paths.RuntimeFile(name), name);
    StationEntry configured = read_entry(paths.ConfigFile(), name);
    // A configured user wins even when not enabled: the result is then 2, although the run-time
    // file may hold an enabled user.
    if (!configured.user.empty()) {
        user = configured.user;
        return AUTOLOGIN_FROM_CONFIG | (configured.enabled ? AUTOLOGIN_ENABLED : 0);
    }
    if (!runtime.user.empty()) {
        user = runtime.user;
        return AUTOLOGIN_FROM_RUNTIME | (runtime.enabled ? AUTOLOGIN_ENABLED : 0);
    }
    user.clear();
    return 0;
}

int autologin_write(const char* name, const char* user, int flags, const AutologinPaths& paths) {
    if (flags & AUTOLOGIN_WRITE_RUNTIME)
        write_runtime(name, user, flags, paths);
    else
        write_config(name, user, flags, paths);
    return 0;
}

int autologin_set_user(const char* name, const char* user, const AutologinPaths& paths) {
    return autologin_write(name, user, AUTOLOGIN_WRITE_ENABLE, paths);
}

// The null user keeps the name in the configuration file and only turns it off, so a configured
// name still hides the run-time file.
int autologin_disable(const char* name, const AutologinPaths& paths) {
    return autologin_write(name, nullptr, 0, paths);
}

int autologin_enable_user(const char* name, const char* user, const AutologinPaths& paths) {
    return autologin_write(name, user, AUTOLOGIN_WRITE_RUNTIME | AUTOLOGIN_WRITE_ENABLE, paths);
}

// Without the enable flag the file gets AutologinEnable false beside PreselectedUser true, and
// autologin_read reports 1 if no user is configured.
int autologin_preselect_user(const char* name, const char* user, const AutologinPaths& paths) {
    return autologin_write(name, user, AUTOLOGIN_WRITE_RUNTIME | AUTOLOGIN_WRITE_PRESELECT, paths);
}

int autologin_is_enabled(int result) { return (result & AUTOLOGIN_ENABLED) ? 1 : 0; }

void autologin_install_runtime(const char* name, int link, const AutologinPaths& paths) {
    const std::string path = paths.RuntimeFile(name);
    // If the rename fails, the file in place may belong to another link's session, so it is
    // removed rather than left to apply to this one.
    if (rename(paths.PendingRuntimeFile(name, link).c_str(), path.c_str()) != 0) unlink(path.c_str());
}

void autologin_remove_runtime(const char* name, const AutologinPaths& paths) {
    unlink(paths.RuntimeFile(name).c_str());
}
