/*
 * Keeps process ids in a set whose mutex every method holds throughout, so the start callback must
 * not call the registry.
 */
#include "link_registry.h"

void LinkProcessRegistry::Add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.insert(pid);
}

pid_t LinkProcessRegistry::AddStarted(const std::function<pid_t()>& start) {
    std::lock_guard lock(mutex_);
    pid_t pid = start();
    // A failed fork returns -1 and is not recorded.
    if (pid > 0) pids_.insert(pid);
    return pid;
}

bool LinkProcessRegistry::Contains(pid_t pid) const {
    std::lock_guard lock(mutex_);
    return pids_.count(pid) != 0;
}

bool LinkProcessRegistry::Remove(pid_t pid) {
    std::lock_guard lock(mutex_);
    return pids_.erase(pid) != 0;
}

std::vector<pid_t> LinkProcessRegistry::Snapshot() const {
    std::lock_guard lock(mutex_);
    // Callers get a copy and may remove ids while walking it.
    return {pids_.begin(), pids_.end()};
}
