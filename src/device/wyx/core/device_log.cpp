/*
 * Formats each message and picks its destination by level; Log only packs its arguments for LogV.
 */
#include "device_log.h"

#include <syslog.h>

#include <cstdio>

namespace wyx {

void DeviceLog::OpenSystemLog() { openlog("wyx", LOG_PID, LOG_USER); }

void DeviceLog::Log(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogV(level, format, arguments);
    va_end(arguments);
}

void DeviceLog::LogV(int level, const char* format, va_list arguments) {
    if (level == 0) {
        std::vfprintf(stdout, format, arguments);
        // Standard output to a pipe or file is block-buffered, so without this the message would
        // appear late.
        std::fflush(stdout);
    } else if (level == 1) {
        vsyslog(LOG_USER | LOG_WARNING, format, arguments);
    } else if (level <= verbosity_) {
        std::vfprintf(stderr, format, arguments);
    }
}

}  // namespace wyx
