#include "daemon_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sys/signal_install.h"

namespace {

int g_abort_log_socket = -1;
char g_abort_line[160];
size_t g_abort_line_length = 0;

void on_sigabrt(int) {
    int saved = errno;
    if (g_abort_log_socket >= 0) send(g_abort_log_socket, g_abort_line, g_abort_line_length, MSG_DONTWAIT);
    errno = saved;
}

// Connects a datagram socket to the system log and prepares the SIGABRT line
// in the form the logger would give it (LOCAL7, priority WARNING).
void prepare_abort_line(const char* ident) {
    g_abort_log_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (g_abort_log_socket < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    if (connect(g_abort_log_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(g_abort_log_socket);
        g_abort_log_socket = -1;
        return;
    }
    int n = snprintf(g_abort_line, sizeof g_abort_line, "<%d>%s[%d]: ERROR: Deamon has received SIGABRT! (ignoring)",
                     LOG_LOCAL7 | LOG_WARNING, ident, static_cast<int>(getpid()));
    g_abort_line_length = n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

void install_daemon_signal_handlers(const char* ident) {
    prepare_abort_line(ident);

    install_signal_handler(SIGPIPE, SIG_IGN);
    install_signal_handler(SIGABRT, on_sigabrt);
}

void on_unexpected() {
    openlog("_hvltsd", LOG_PID, LOG_LOCAL7);
    syslog(LOG_ERR, "* unexpected_handler *\n");
    closelog();
    sleep(1);
    raise(SIGABRT);
    // The SIGABRT handler returns; end the process as abort() would.
    signal(SIGABRT, SIG_DFL);
    abort();
}
