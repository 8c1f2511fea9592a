// Sessions and displays that no longer belong together: a display that has
// ended under its session, and a display that runs with no session (one
// left by a daemon that was killed).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "session/sessions.h"

class IDisplayManagerClient;

// The display manager reports that `display` (":N") has ended. The session
// that shows it is stopped as when its display fails to start: a network
// session's link is ended and the session leaves the list; a USB box asks
// for a fresh log-in screen; a PCI station stops. No stop is sent for the
// display: its number may be another session's by now. False when no
// session shows it.
bool end_session_of_ended_display(Sessions& sessions, const std::string& display);

// Every session that shows a display, with the display's text.
using ShownDisplays = std::vector<std::pair<SessionHolder, std::string>>;
ShownDisplays shown_displays(Sessions& sessions);

// Stops each display of `running` (the display manager's list) that no
// session shows, with a log line for each.
void stop_displays_without_session(Sessions& sessions, const std::vector<std::string>& running,
                                   IDisplayManagerClient& display_manager);

// Ends, as above, each session of `shown` whose display is not in
// `running`. `shown` must be taken before `running` was asked for: a
// display started after the question is in neither, and its session is
// left alone.
void end_sessions_without_display(Sessions& sessions, const ShownDisplays& shown,
                                  const std::vector<std::string>& running);
