// What the daemon does with the session of a link process that has ended:
// its display is stopped once and the session is removed.
#pragma once

#include <sys/types.h>

class IDisplayManagerClient;
class Sessions;

// Finds the session whose link process was `pid`; none: nothing happens.
void stop_ended_link_session(Sessions& sessions, pid_t pid, IDisplayManagerClient& display_manager);
