/*
 * Builds one sigaction record from the arguments and installs it; the previous disposition is not
 * handed back to the caller.
 */
#include "signal_install.h"

int install_signal_handler(int signal, void (*handler)(int), SignalMask mask, int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    if (mask == SignalMask::kAll) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    action.sa_flags = flags;
    return sigaction(signal, &action, nullptr);
}
