/*
 * Gates repeated log lines by a clock reading taken under a mutex: refused calls are merely
 * counted, and the next admitted line reports that count and clears it.
 */
#include "sys/log_throttle.h"

#include <cstdarg>
#include <cstdio>

#include "sys/log.h"

bool LogThrottle::Allow(unsigned long& suppressed) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    // A refusal leaves last_ unchanged, so constant repeats cannot extend the silence.
    if (logged_ && now - last_ < interval_) {
        ++held_;
        return false;
    }
    logged_ = true;
    last_ = now;
    suppressed = held_;
    held_ = 0;
    return true;
}

void log_throttled(LogThrottle& throttle, int level, const char* format, ...) {
    unsigned long suppressed = 0;
    if (!throttle.Allow(suppressed)) return;
    char text[kLogLineSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (suppressed == 0) {
        HV_LOG(level, "%s", text);
    } else {
        HV_LOG(level, "%s (%lu like lines suppressed)", text, suppressed);
    }
}
