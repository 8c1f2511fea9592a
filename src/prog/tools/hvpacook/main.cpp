// hvpacook: started at the beginning of a session; moves the user's audio
// cookie into the session's private ~/.pulse in the background.
#include <fcntl.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include "cookie_tool.h"

namespace {

// `$(hvpacook)` in a script must not wait for the background process.
void detach_standard_streams() {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) return;
    for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
    if (null_fd > 2) close(null_fd);
}

}  // namespace

int main() {
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) return 0;
    setsid();
    detach_standard_streams();
    openlog("hvpacook", LOG_PID, LOG_DAEMON);
    const int status = hvpacook::run_cookie_tool(getenv("HOME"));
    closelog();
    return status;
}
