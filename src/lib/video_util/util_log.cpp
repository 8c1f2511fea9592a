/*
 * Formats an error text on the stack and sends it to the system log as one record.
 */
#include "util_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

void util_error_sink(const char* text) {
    openlog("util_module", LOG_PID, LOG_LOCAL7);
    // The text goes in as an argument, so percent signs in it are not read as conversions.
    syslog(LOG_ERR, "%s\n", text);
    closelog();
}

void util_log_error(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    util_error_sink(text);
}
