// The user's session: a process of its own session and process group,
// running as the user, and the wait for its end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "session_account.h"

// Signals the starter takes itself (blocked from start-up, taken with
// sigtimedwait): SIGTERM, SIGHUP and SIGINT end the session, SIGCHLD
// tells of its end.
void block_starter_signals();

// Forks the session: setsid, the user's groups, gid and uid (checked: root
// cannot be regained), the cookie written as the user into
// "/home/<user>/.Xauthority", the user's home as working folder, then
// `command` with no arguments and `environment`, never through a shell.
// The session's pid (also its process group), or -1.
pid_t start_session(const UserAccount& account, const std::string& cookie,
                    const std::vector<std::string>& environment, const std::string& command);

// Waits until the session's first process ends. SIGTERM, SIGHUP and SIGINT
// are passed on to its process group as SIGTERM or SIGHUP, and SIGKILL
// follows when it has not ended within `grace_ms`; what is left of the
// group at the end gets SIGHUP. Its status as a shell tells it (the exit
// code, or 128 + the signal).
int wait_for_session(pid_t session, int grace_ms);
