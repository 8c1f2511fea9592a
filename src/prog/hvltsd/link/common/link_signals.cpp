#include "link/common/link_signals.h"

#include <pthread.h>
#include <sys/time.h>

#include "link/common/link_state.h"

namespace {

void on_stop_signal(int) { g_link_state.stop_request.store(1); }

void on_ignored_signal(int) {}

void on_timer_signal(int signal) { LinkTimerSignal(g_link_state, signal); }

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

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
        default: return 0;
    }
}

void InstallLinkSignals() {
    install(SIGTERM, on_stop_signal);
    install(SIGINT, on_stop_signal);
    install(SIGPIPE, on_ignored_signal);
    install(SIGALRM, on_timer_signal);
    install(SIGUSR1, on_timer_signal);
    install(SIGUSR2, on_timer_signal);
}

int SetLinkTimer(bool on) {
    itimerval timer{};
    if (on) {
        timer.it_interval.tv_usec = 10000;
        timer.it_value.tv_usec = 9999;
    }
    return setitimer(ITIMER_REAL, &timer, nullptr);
}
