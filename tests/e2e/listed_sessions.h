// The daemon's session list from inside a sandbox, through netapi_sessions_probe.
#pragma once

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox.h"

// Runs the probe in the sandbox and turns each line of its output, three numbers and then free
// text, into one record; reading stops at the first line that does not begin with three numbers.
struct ListedSession {
    uint32_t station_id = 0;
    uint32_t state = 0;  // 2: started
    int display = -1;
    std::string display_text;
};

// Empty when the probe failed.
inline std::vector<ListedSession> ListSessions(hvtest::Sandbox& box) {
    using namespace std::chrono_literals;
    std::vector<ListedSession> sessions;
    hvtest::Process probe = box.Run({hvtest::Binary("netapi_sessions_probe")});
    // No exit status counts as a failure too.
    if (probe.Wait(0ms).value_or(-1) != 0) return sessions;
    std::istringstream lines(probe.Stdout());
    for (ListedSession s; lines >> s.station_id >> s.state >> s.display;) {
        // Takes the rest of the line whole, as it may hold blanks or be empty: "44 2 12 a b"
        // leaves " a b", stored as "a b".
        std::getline(lines, s.display_text);
        if (!s.display_text.empty() && s.display_text[0] == ' ') s.display_text.erase(0, 1);
        sessions.push_back(s);
    }
    return sessions;
}
