// The work of the background process: log the paths, move the cookie, take
// away the mark. Everything goes to the system log opened by the caller.
#pragma once

#include <chrono>
#include <optional>

#include "cookie_wait.h"

namespace hvpacook {

struct ToolTimings {
    // None: the old cookie is waited for until the process is ended.
    std::optional<std::chrono::milliseconds> cookie_wait;
    int mark_tries = 1000;
    std::chrono::milliseconds mark_interval = 10ms;
};

// `home_variable` is HOME (may be null). Returns the exit status.
int run_cookie_tool(const char* home_variable, const ToolTimings& timings = {});

}  // namespace hvpacook
