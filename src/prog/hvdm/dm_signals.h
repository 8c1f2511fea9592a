// Signal handling of hvdm. SIGTERM and SIGCHLD handlers only record; the bus
// loop does the work between two messages, so it never meets a half-done
// edit of the session list. SIGSEGV and SIGABRT print a backtrace and end.
#pragma once

void install_dm_signal_handlers();
// Each returns whether the signal came since the last call.
bool take_terminate_request();
bool take_child_exited();
// In a new session process: default dispositions and an empty mask, so the
// module's process reacts to signals as a module expects, not as hvdm does.
void reset_dm_signal_handlers();
