// wyx's messages by level: 0 to standard output, 1 to the system log, 2 and
// above to standard error while the level is within the verbosity.
#pragma once

#include <cstdarg>

namespace wyx {

class DeviceLog {
public:
    explicit DeviceLog(int verbosity = 1) : verbosity_(verbosity) {}

    void SetVerbosity(int verbosity) { verbosity_ = verbosity; }
    int Verbosity() const { return verbosity_; }

    // Opens the system log (ident "wyx", with the pid, facility user).
    static void OpenSystemLog();

    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogV(int level, const char* format, va_list arguments);

private:
    int verbosity_;
};

}  // namespace wyx
