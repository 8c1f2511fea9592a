// Bounds how often one source of repeated log lines may write: what a peer
// can make happen again and again must not fill the system log.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

class LogThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LogThrottle(std::chrono::milliseconds interval, Clock clock = std::chrono::steady_clock::now)
        : interval_(interval), clock_(std::move(clock)) {}

    // True when a line may be written now, at most once per interval; then
    // `suppressed` is the number of lines held back since the last one.
    bool Allow(unsigned long& suppressed);

private:
    const std::chrono::milliseconds interval_;
    const Clock clock_;
    std::mutex mutex_;
    bool logged_ = false;
    std::chrono::steady_clock::time_point last_{};
    unsigned long held_ = 0;
};

// Writes the line at `level` when `throttle` allows one now; when it held
// lines back since the last, their count follows the text.
void log_throttled(LogThrottle& throttle, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
