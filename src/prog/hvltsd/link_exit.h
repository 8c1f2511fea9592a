// What the daemon does when one of its link processes has ended: stop that
// device's display and session. Runs on the reaper thread, never in a signal
// handler.
#pragma once

#include <sys/types.h>

class IDisplayManagerClient;

void on_link_process_exit(pid_t pid, int status, IDisplayManagerClient& display_manager);
