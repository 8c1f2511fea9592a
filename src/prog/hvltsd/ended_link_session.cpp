#include "ended_link_session.h"

void stop_ended_link_session(EndedLinkSession& session, const DisplayStopper& stop_display) {
    // Both are cleared before anything is stopped. The reaped process id may
    // already belong to an unrelated process, which a stop would signal; and
    // the display manager hands a freed display number to the next session,
    // whose display a second StopDisplay of the same text would end.
    const std::string display = session.DetachEndedLink();
    if (!display.empty()) stop_display(display.c_str());
    session.Remove();
}
