// Signal dispositions of the daemon apart from SIGCHLD (see ChildReaper).
#pragma once

// SIGPIPE is ignored (sends fail with EPIPE instead); SIGABRT gets a handler
// that only sends one prepared line to the system log socket, which is safe
// inside a handler, and returns.
void install_daemon_signal_handlers(const char* ident);

// Last words when an exception escapes: one line under the ident "_hvltsd",
// then SIGABRT.
[[noreturn]] void on_unexpected();
