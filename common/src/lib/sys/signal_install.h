// One way to set a signal's disposition, so that every daemon states the
// same three things (handler, mask while it runs, flags) at the call.
#pragma once

#include <signal.h>

// Which signals are blocked while the handler runs (besides the signal itself).
enum class SignalMask { kNone, kAll };

// Sets `handler` (a function, SIG_IGN or SIG_DFL) for `signal` with sigaction;
// the result of sigaction: 0 or -1.
int install_signal_handler(int signal, void (*handler)(int), SignalMask mask = SignalMask::kNone, int flags = 0);
