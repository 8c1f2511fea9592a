// Starting the notice program inside a watched session, as that session's
// user. Everything the child needs is worked out before the fork, because
// the console is threaded: the child only drops its rights and executes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

inline constexpr const char kObserverPath[] = "/usr/sbin/hv-observer";

struct ObserverPlan {
    std::string path;
    std::vector<std::string> env;  // "NAME=value"
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The start of `path` on display `display` for `user`: the console's
// environment `environ_in` with DISPLAY and XAUTHORITY (in the user's home
// from the password database) put in. False, with nothing planned, for an
// empty name, a name holding '/' or a user the system does not know.
bool PlanObserver(const std::string& path, int display, const std::string& user, const char* const* environ_in,
                  ObserverPlan& plan);

// Forks and executes the plan; the child's process id, or -1 when no child
// could be made. A child that cannot take the user's rights or execute
// ends at once.
pid_t LaunchObserver(const ObserverPlan& plan);

// Sends SIGINT and reaps the child; one that is still there after
// `grace_ms` is killed, so no zombie stays behind.
void EndObserver(pid_t pid, int grace_ms = 5000);
