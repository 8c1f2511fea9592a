/*
 * Turns signals into writes of lock-free words in the link state, so the handlers here neither
 * lock nor allocate: a stop signal sets a flag and a timer signal raises tick bits. Blocking and
 * unblocking draw on one signal set, which keeps the two matched.
 */
#include "link/common/link_signals.h"

#include <pthread.h>
#include <sys/time.h>

#include "link/common/link_state.h"
#include "sys/signal_install.h"

namespace {

void on_stop_signal(int) { g_link_state.stop_request.store(1); }

// An empty handler still keeps SIGPIPE from ending the process.
void on_ignored_signal(int) {}

void on_timer_signal(int signal) { LinkTimerSignal(g_link_state, signal); }

}  // namespace

sigset_t LinkTimerSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    return set;
}

void BlockLinkTimerSignals() {
    sigset_t set = LinkTimerSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockLinkTimerSignals() {
    sigset_t set = LinkTimerSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int32_t LinkTimerSignal(LinkState& state, int signal) {
    switch (signal) {
    case SIGALRM: return CountTimerTick(state);
    case SIGUSR2: state.tick_flags.fetch_or(kTickStreamFrame); return kTickStreamFrame;
    // SIGUSR1 ends up here: it changes no state, but its delivery can still interrupt a blocking
    // call.
    default: return 0;
    }
}

void InstallLinkSignals() {
    install_signal_handler(SIGTERM, on_stop_signal, SignalMask::kAll);
    install_signal_handler(SIGINT, on_stop_signal, SignalMask::kAll);
    install_signal_handler(SIGPIPE, on_ignored_signal, SignalMask::kAll);
    install_signal_handler(SIGALRM, on_timer_signal, SignalMask::kAll);
    install_signal_handler(SIGUSR1, on_timer_signal, SignalMask::kAll);
    install_signal_handler(SIGUSR2, on_timer_signal, SignalMask::kAll);
}

int SetLinkTimer(bool on) {
    itimerval timer{};
    if (on) {
        timer.it_interval.tv_usec = 10000;
        // A zero it_value would disarm the timer, which is how the zeroed struct turns it off.
        timer.it_value.tv_usec = 9999;
    }
    return setitimer(ITIMER_REAL, &timer, nullptr);
}
