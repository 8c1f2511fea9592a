// The daemon's session list from inside a sandbox, through netapi_sessions_probe.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox.h"

struct ListedSession {
    uint32_t station_id = 0;
    uint32_t state = 0;  // 2: started
    int display = -1;
};

inline std::vector<ListedSession> ListSessions(hvtest::Sandbox& box) {
    std::vector<ListedSession> sessions;
    hvtest::Process probe = box.Run({hvtest::Binary("netapi_sessions_probe")});
    std::istringstream lines(probe.Stdout());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        ListedSession session;
        if (words >> session.station_id >> session.state >> session.display) sessions.push_back(session);
    }
    return sessions;
}
