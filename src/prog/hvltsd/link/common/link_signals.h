// Signal handling of a link process. The timer signals (SIGALRM, SIGUSR1,
// SIGUSR2) are blocked in every thread but the link thread, which handles
// them, so no other thread's system calls are cut short by the 10 ms tick.
#pragma once

#include <signal.h>

#include <cstdint>

struct LinkState;

// The signals that only the link thread takes.
sigset_t LinkTimerSignals();

// Blocks the timer signals in the calling thread; threads started from it
// inherit the block. Called by the link process's first thread at once.
void BlockLinkTimerSignals();
// Lets the calling thread (the link thread) take the timer signals.
void UnblockLinkTimerSignals();

// Installs the link's handlers (full mask, no flags: interrupted calls fail
// with EINTR): SIGTERM/SIGINT set the stop request, SIGPIPE is caught and
// ignored, SIGALRM/SIGUSR1/SIGUSR2 go to LinkTimerSignal. The handlers
// write the process's one state, g_link_state.
void InstallLinkSignals();

// The work of the timer signals: SIGALRM counts a tick (CountTimerTick),
// SIGUSR2 raises kTickStreamFrame, any other raises nothing. Answers the
// bits raised.
int32_t LinkTimerSignal(LinkState& state, int signal);

// setitimer(ITIMER_REAL): every 10 ms, first after 9999 us; off stops it.
// The result of setitimer: 0 or -1.
int SetLinkTimer(bool on);
