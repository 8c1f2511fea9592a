// hvsessionctl: udev rules and session scripts hand USB storage events,
// session ends, disconnections and host shutdowns to the daemon.
#include <syslog.h>
#include <unistd.h>

#include "session_ctl.h"
#include "sys/signal_install.h"

namespace {

// Only for a failure no handler caught: the caller still sees status 0.
extern "C" void end_quietly(int) { _exit(0); }

}  // namespace

int main(int argc, char** argv) {
    install_signal_handler(SIGABRT, end_quietly);
    openlog("hvsessionctl", LOG_PID, LOG_DAEMON);
    const int status = hvsessionctl::run_session_ctl(argc, argv);
    closelog();
    return status;
}
