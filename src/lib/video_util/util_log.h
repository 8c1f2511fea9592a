// The error log of the video utility module and of the GL hooks: one line
// at LOG_ERR to the system log, ident "util_module", facility LOG_LOCAL7.
#pragma once

// Opens the system log, logs `text` and closes the log again, so the host
// program's own openlog settings are not kept.
void util_error_sink(const char* text);

// Formats into a 1024-byte buffer (longer texts are cut) and hands the
// result to util_error_sink.
void util_log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "ERR: <source file>:<line> ..." as every error text of the module starts.
#define UTIL_LOG_ERR(format, ...) \
    util_log_error("ERR: %s:%d " format, __FILE_NAME__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
