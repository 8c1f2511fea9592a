/*
 * Turns signals into flags for ordinary code to poll, and crashes into a backtrace on standard
 * output. The SIGTERM and SIGCHLD handlers just set a flag each, which the take functions read
 * outside the handlers. The crash handler formats its text with the two write helpers and ends the
 * process itself.
 */
#include "dm_signals.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "sys/signal_install.h"

namespace {

constexpr int kMaxFrames = 200;
constexpr int kHandledSignals[] = {SIGTERM, SIGCHLD, SIGSEGV, SIGABRT};

volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_child_exited = 0;

void write_text(const char* text) {
    ssize_t ignored = write(STDOUT_FILENO, text, strlen(text));
    (void)ignored;
}

// snprintf is not async-signal-safe.
void write_int(int value) {
    char digits[16];
    int n = 0;
    // Negated as unsigned, because negating INT_MIN as an int would overflow. The digits come out
    // lowest first: 139 is stored as 9, 3, 1 and turned round below.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && n < 15);
    if (value < 0) write_text("-");
    char out[16];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
    write_text(out);
}

void on_terminate(int) { g_terminate = 1; }
void on_child(int) { g_child_exited = 1; }

void on_crash(int sig) {
    void* frames[kMaxFrames];
    write_text("Signal: ");
    write_int(sig);
    write_text("\n");
    int count = backtrace(frames, kMaxFrames);
    write_text("backtrace() returned ");
    write_int(count);
    write_text(" addresses\n");
    backtrace_symbols_fd(frames, count, STDOUT_FILENO);  // does not allocate
    write_text("----------------------------------------\n");
    // _exit skips atexit handlers and stdio flushing, which could trip over the state the crash
    // left behind.
    _exit(1);
}

}  // namespace

void install_dm_signal_handlers() {
    // The first backtrace loads its unwinder, which allocates: do it now,
    // not inside the crash handler.
    void* warm_up[1];
    backtrace(warm_up, 1);
    install_signal_handler(SIGSEGV, on_crash);
    install_signal_handler(SIGABRT, on_crash);
    install_signal_handler(SIGTERM, on_terminate);
    install_signal_handler(SIGCHLD, on_child);
}

bool take_terminate_request() { return g_terminate != 0; }

bool take_child_exited() {
    if (!g_child_exited) return false;
    // Cleared before the caller acts, so a child ending meanwhile sets it again. One true may
    // stand for several ended children.
    g_child_exited = 0;
    return true;
}

void reset_dm_signal_handlers() {
    for (int sig : kHandledSignals) install_signal_handler(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Unblocked last, so a pending signal meets the default action and not a handler of hvdm.
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
