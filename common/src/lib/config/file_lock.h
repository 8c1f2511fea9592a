// One advisory lock per settings file, shared by every program that rewrites
// it (the daemon, the link processes, the boot image server, the console):
// an exclusive flock on a lock file beside it, "<file>.lock". Hold it around
// the whole read-modify-write so that two writers never lose each other's
// change. Readers need no lock, because every write replaces the file whole.
#pragma once

#include <string>

constexpr int kConfigLockTimeoutMs = 5000;

std::string config_lock_path(const std::string& config_path);

class ConfigFileLock {
public:
    // Waits at most `timeout_ms` for the lock, so that a stuck writer cannot
    // hang the daemon's main thread; check Held() before writing.
    explicit ConfigFileLock(const std::string& config_path, int timeout_ms = kConfigLockTimeoutMs);
    ~ConfigFileLock();
    ConfigFileLock(const ConfigFileLock&) = delete;
    ConfigFileLock& operator=(const ConfigFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
