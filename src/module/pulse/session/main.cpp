// hvpasession: a session's sound supervisor, run as the session's user when
// the session starts. In a terminal's session ("HV_SESSION" a station id) it
// runs the user's PulseAudio with the terminal's sink and source, as
// module-korrel asks for them, until the session ends; elsewhere the user's
// sound server starts as usual and this ends at once.
#include <syslog.h>

#include <cstdlib>
#include <exception>

#include "station_text.h"
#include "supervisor.h"

namespace {

// The same answer module-korrel gives when it loads nothing.
constexpr int kNegativeStation = 3;

}  // namespace

int main() {
    openlog("hvpasession", LOG_PID | LOG_PERROR, LOG_USER);
    const char* station = getenv("HV_SESSION");
    switch (korrel_station_of(station)) {
    case KORREL_STATION_HOST: return 0;
    case KORREL_STATION_INVALID:
        syslog(LOG_ERR, "HV_SESSION is not a decimal station id: taken as the host station");
        return 0;
    case KORREL_STATION_NEGATIVE:
        syslog(LOG_ERR, "HV_SESSION %s is negative: no terminal sound devices loaded", station);
        return kNegativeStation;
    case KORREL_STATION_TERMINAL: break;
    }
    const auto sound = hvpa::TerminalSoundFor(station);
    if (!sound) {
        syslog(LOG_ERR, "No sink and source for station %s", station);
        return 1;
    }
    hvpa::SupervisorSettings settings;
    if (const char* display = getenv("DISPLAY")) settings.display = display;
    try {
        return hvpa::RunTerminalSound(*sound, settings);
    } catch (const std::exception& error) {
        syslog(LOG_ERR, "The session's sound failed: %s", error.what());
        return 1;
    }
}
