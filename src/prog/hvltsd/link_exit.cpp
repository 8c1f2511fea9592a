#include "link_exit.h"

#include <sys/wait.h>

#include "ended_link_session.h"
#include "netapi_global.h"
#include "sys/log.h"

void on_link_process_exit(pid_t pid, int status) {
    log_printf(nullptr, 0, LOG_LEVEL_VERBOSE, 0, "Link process %d ended (status %d)", pid, status);
    // No local request server, so no session list. With one, the session of
    // this link process goes to stop_ended_link_session with dm_stop_display.
    if (!netapi_instance()) return;
}
