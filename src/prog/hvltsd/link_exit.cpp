/*
 * Fetches the current sessions after a link process ends and hands them on with its process id.
 */
#include "link_exit.h"

#include "ended_link_session.h"
#include "netapi_global.h"
#include "sys/log.h"

void on_link_process_exit(pid_t pid, int status, IDisplayManagerClient& display_manager) {
    log_printf(nullptr, 0, LOG_LEVEL_VERBOSE, 0, "Link process %d ended (status %d)", pid, status);
    CxAutoCastPointer<Sessions> sessions;
    // Without a session list the exit is only logged.
    if (!netapi_get_sessions(sessions)) return;
    stop_ended_link_session(*sessions, pid, display_manager);
}
