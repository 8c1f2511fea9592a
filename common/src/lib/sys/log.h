// Process-wide logger of the daemon: printf-style lines with a level and a
// category, filtered by a threshold and sixteen category switches, written to
// the system log (ident, LOG_PID, LOCAL7, always at LOG_WARNING) or to
// standard output.
#pragma once

#include <cstdarg>
#include <cwchar>

enum LogLevel {
    LOG_LEVEL_VERBOSE = 0,
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_VERBOSE_ERROR = 2,
    LOG_LEVEL_INFO = 3,
    LOG_LEVEL_WARN = 4,
    LOG_LEVEL_ERROR = 5,
    LOG_LEVEL_FAULT = 6,
};

constexpr int kLogCategoryCount = 16;
constexpr int kLogLineSize = 2048;  // with the terminating zero

void log_open(const char* ident, bool to_stdout, int threshold);
void log_close();

void log_printf(const char* file, int line, int level, int category, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void log_write(const char* file, int line, int level, int category, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));
void log_write_wide(const char* file, int line, int level, int category, const wchar_t* format, va_list args);

void log_set_threshold(int threshold);
int log_get_threshold();
bool log_level_enabled(int level);
const char* log_threshold_name();
const char* log_level_name(int level);
void log_enable_category(int category);
void log_disable_category(int category);
void log_enable_all_categories();
void log_disable_all_categories();

// Test seam: when set, finished lines go to the sink instead of syslog or
// standard output. Pass nullptr to restore normal output.
using LogSink = void (*)(const char* line, void* context);
void log_set_sink(LogSink sink, void* context);

// The daemon's own messages: category 0, no source position.
#define HV_LOG(level, ...) log_printf(nullptr, 0, (level), 0, __VA_ARGS__)
