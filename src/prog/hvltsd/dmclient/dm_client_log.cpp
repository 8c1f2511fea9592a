/*
 * Sends text as a format argument, so percent signs stay literal.
 */
#include "dm_client_log.h"

#include <syslog.h>

void dmclient_log(const char* text) { syslog(LOG_DAEMON | LOG_ERR, "dmclient: %s", text); }
