/*
 * Collects formatted log lines in memory by defining the C library's logging functions in the test
 * binary. Both variadic entry points hand their arguments to one helper, which formats them and
 * appends the line under a mutex. The reading functions take the same mutex, so a test may look
 * while other threads log.
 */
#include "syslog_capture.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex captured_mutex;
std::vector<std::string> captured_lines;

void capture(const char* format, va_list arguments) {
    // A longer message is cut to 2047 characters, so a search for text beyond that finds nothing.
    char line[2048];
    vsnprintf(line, sizeof line, format, arguments);
    std::lock_guard guard(captured_mutex);
    captured_lines.emplace_back(line);
}

}  // namespace

extern "C" void openlog(const char*, int, int) {}
extern "C" void closelog() {}

extern "C" void syslog(int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    capture(format, arguments);
    va_end(arguments);
}

// Fortified glibc headers turn syslog calls into this one, which would otherwise bypass the
// capture.
extern "C" void __syslog_chk(int, int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    capture(format, arguments);
    va_end(arguments);
}

std::vector<std::string> captured_syslog() {
    std::lock_guard guard(captured_mutex);
    return captured_lines;
}

void clear_captured_syslog() {
    std::lock_guard guard(captured_mutex);
    captured_lines.clear();
}

int captured_count(const std::string& text) {
    int count = 0;
    // Searches a copy. Taking the mutex here as well would deadlock, since captured_syslog locks
    // it and it is not recursive.
    for (const std::string& line : captured_syslog())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}
