#include "sys/log_throttle.h"

bool LogThrottle::Allow(unsigned long& suppressed) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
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
