// Per-station automatic log-in settings: the configuration file that the
// administrator sets through the station API, and one run-time file per
// station that its link process writes from what the device sent. The
// configuration file wins whenever it names a user for the station.
#pragma once

#include <string>

constexpr const char* kAutologinConfigDir = "/etc/halvermoot";
constexpr const char* kAutologinConfigName = "autologin.conf";
constexpr const char* kAutologinRuntimeDir = "/var/run/lts";
constexpr const char* kAutologinRuntimeFormat = "%s/%s.autologin";

constexpr const char* kAutologinUserKey = "AutologinUser";
constexpr const char* kAutologinEnableKey = "AutologinEnable";
constexpr const char* kPreselectedUserKey = "PreselectedUser";

// Flags of autologin_write.
constexpr int AUTOLOGIN_WRITE_RUNTIME = 1;    // clear: the configuration file
constexpr int AUTOLOGIN_WRITE_ENABLE = 2;     // log the given user in without asking
constexpr int AUTOLOGIN_WRITE_PRESELECT = 4;  // only offer the user

// Bits of the result of autologin_read.
constexpr int AUTOLOGIN_FROM_RUNTIME = 1;
constexpr int AUTOLOGIN_FROM_CONFIG = 2;
constexpr int AUTOLOGIN_ENABLED = 4;

struct AutologinPaths {
    std::string config_dir = kAutologinConfigDir;
    std::string runtime_dir = kAutologinRuntimeDir;
    // Non-zero: run-time writes go to this link process's pending file, which
    // the daemon puts in place only when it lists that link's session. Two
    // links of one station then never undo each other's decision: the file
    // in place is always the one of the link that owns the session.
    int pending_link = 0;

    std::string ConfigFile() const;
    std::string RuntimeFile(const char* station_name) const;
    std::string PendingRuntimeFile(const char* station_name, int link) const;
};

// 0 (no user), 1 or 5 (run-time file), 2 or 6 (configuration file); `user`
// is the station's user in ISO-8859-1, empty with result 0.
int autologin_read(const char* name, std::string& user, const AutologinPaths& paths = {});
// `user` may be null ("no user", which keeps the configured user). Always 0:
// a file that cannot be written keeps its old contents.
int autologin_write(const char* name, const char* user, int flags, const AutologinPaths& paths = {});

int autologin_set_user(const char* name, const char* user, const AutologinPaths& paths = {});
int autologin_disable(const char* name, const AutologinPaths& paths = {});
// An empty user only deletes the station's run-time file.
int autologin_enable_user(const char* name, const char* user, const AutologinPaths& paths = {});
int autologin_preselect_user(const char* name, const char* user, const AutologinPaths& paths = {});
int autologin_is_enabled(int result);

// The daemon's side of the run-time file. Install: the pending file of
// `link` becomes the station's run-time file; without one the station has
// none. Remove: the station's run-time file goes with its session.
void autologin_install_runtime(const char* name, int link, const AutologinPaths& paths = {});
void autologin_remove_runtime(const char* name, const AutologinPaths& paths = {});
