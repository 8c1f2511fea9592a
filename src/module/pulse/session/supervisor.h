// The session's sound supervisor: starts the user's sound server with the
// terminal's sink and source, puts them on the station's paths, and ends it
// all when the session ends.
#pragma once

#include <chrono>
#include <string>

#include "sound_plan.h"

namespace hvpa {

struct SupervisorSettings {
    std::string folder_parent = "/var/tmp";  // the station paths' folder
    std::string display;                     // the session's X display; empty: none watched
    std::chrono::milliseconds start_limit{60000};
    std::chrono::milliseconds stop_limit{10000};
};

// Runs until the display closes, SIGTERM, SIGHUP or SIGINT comes, or the
// sound server ends. 0 after an orderly end, 1 when the server could not
// start or ended on its own.
int RunTerminalSound(const TerminalSound& sound, const SupervisorSettings& settings);

}  // namespace hvpa
