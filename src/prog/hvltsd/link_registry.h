// The process ids of the link processes this daemon started. Only these are
// reaped by the SIGCHLD work, so programs that the daemon runs and waits for
// elsewhere (mount tools, the shutdown tool) keep their own exit statuses.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <set>
#include <vector>

class LinkProcessRegistry {
public:
    void Add(pid_t pid);
    // Runs `start` (a fork) under the registry's lock and records the id it
    // returns when above 0. The reaper reads the registry under the same
    // lock, so a child that ends at once is never looked for before it is
    // recorded.
    pid_t AddStarted(const std::function<pid_t()>& start);
    bool Contains(pid_t pid) const;
    bool Remove(pid_t pid);
    std::vector<pid_t> Snapshot() const;

private:
    mutable std::mutex mutex_;
    std::set<pid_t> pids_;
};
