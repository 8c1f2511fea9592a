#include "link_exit.h"

#include <sys/wait.h>

#include "netapi_global.h"
#include "sys/log.h"

void on_link_process_exit(pid_t pid, int status) {
    log_printf(nullptr, 0, LOG_LEVEL_VERBOSE, 0, "Link process %d ended (status %d)", pid, status);
    if (!netapi_instance()) return;  // no local request server, so no session list
}
