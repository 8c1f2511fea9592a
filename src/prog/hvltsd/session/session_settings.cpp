// Per-station settings: the station's group (its session name) in
// korrel.conf, and its automatic log-in.
#include "config/autologin.h"
#include "config/key_file.h"
#include "config/password_check.h"
#include "session/session.h"
#include "sys/log.h"

namespace {

constexpr const char* kNumLockKey = "NumLock";
constexpr const char* kCapsLockKey = "CapsLock";
constexpr const char* kAutostartKey = "Autostart";
constexpr const char* kAutostartDirKey = "AutostartDir";

}  // namespace

// Both lock keys are looked up in the group named after the session, and a key that yields no
// value counts as off. Scroll lock is always reported off because the setter does not store it.
int Session::GetInitialKeyboard(bool* numLock, bool* capsLock, bool* scrollLock) {
    const LoadedKeyFile loaded = key_file_load(env_.korrel_conf);
    *numLock = key_file_get_bool(loaded.file.get(), name_.c_str(), kNumLockKey).value_or(false);
    *capsLock = key_file_get_bool(loaded.file.get(), name_.c_str(), kCapsLockKey).value_or(false);
    *scrollLock = false;
    return 0;
}

int Session::SetInitialKeyboard(bool numLock, bool capsLock, bool /*scrollLock: not kept*/) {
    // Both keys are set in one update, so they are saved together or the call reports failure.
    const bool written = key_file_update(env_.korrel_conf, [&](GKeyFile* file) {
        g_key_file_set_boolean(file, name_.c_str(), kNumLockKey, numLock);
        g_key_file_set_boolean(file, name_.c_str(), kCapsLockKey, capsLock);
    });
    if (written) return 0;
    HV_LOG(LOG_LEVEL_ERROR, "Session %s: keyboard settings not saved", name_.c_str());
    return -1;
}

int Session::GetAutostart(std::string& program, std::string& folder) {
    program = Program();
    folder.clear();
    // A program set on the session itself takes precedence over the file. The folder then stays
    // empty, since the stored folder belongs to the stored program.
    if (!program.empty()) return 0;
    const LoadedKeyFile loaded = key_file_load(env_.korrel_conf);
    program = key_file_get_latin1(loaded.file.get(), name_.c_str(), kAutostartKey).value_or(std::string());
    folder = key_file_get_latin1(loaded.file.get(), name_.c_str(), kAutostartDirKey).value_or(std::string());
    return 0;
}

int Session::SetAutostart(const std::string& program, const std::string& folder) {
    const bool written = key_file_update(env_.korrel_conf, [&](GKeyFile* file) {
        // Written through the Latin-1 helper because GetAutostart reads through its counterpart.
        // The two must change together, or accented characters would not come back as they were
        // saved.
        key_file_set_latin1(file, name_.c_str(), kAutostartKey, program);
        key_file_set_latin1(file, name_.c_str(), kAutostartDirKey, folder);
    });
    if (written) return 0;
    HV_LOG(LOG_LEVEL_ERROR, "Session %s: autostart settings not saved", name_.c_str());
    return -1;
}

int Session::GetAutologin(bool* enabled, std::string& user) {
    // The answer is a set of flags, of which just the enable bit counts here. An enable bit
    // without a user name is reported as disabled, since there is nobody to log in.
    const int result = autologin_read(name_.c_str(), user, env_.autologin);
    *enabled = (result & AUTOLOGIN_ENABLED) != 0 && !user.empty();
    return 0;
}

int Session::SetAutologin(const char* user, const char* password) {
    // The check comes before the write, so a refused password leaves the stored setting as it was.
    // The password serves for this check and is not handed on to be stored.
    if (check_user_password(user, password) != PASSWORD_ACCEPTED) return -1;
    autologin_write(name_.c_str(), user, AUTOLOGIN_WRITE_ENABLE, env_.autologin);
    return 0;
}

// Uses the same write as SetAutologin, but with no user and without the enable flag.
int Session::DisableAutologin() { return autologin_write(name_.c_str(), nullptr, 0, env_.autologin); }
