/*
 * Matches sessions with displays by the display's text and ends whichever side has lost the other.
 * shown_displays takes a snapshot of session and text pairs, on which the other functions work.
 * Sessions are ended through end_session_showing, while a display without a session is stopped
 * through the display manager.
 */
#include "ended_display_session.h"

#include <algorithm>

#include "display_manager_client.h"
#include "records/identity.h"
#include "sys/log.h"

namespace {

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The session must give up the display before it is stopped; if ForgetDisplay refuses, it is left
// running and the caller gets false.
bool end_session_showing(Sessions& sessions, Session& session, const std::string& display) {
    if (!session.ForgetDisplay(display)) return false;
    HV_LOG(LOG_LEVEL_WARN, "Display %s of session %s has ended: the session is stopped", display.c_str(),
           session.SessionName().c_str());
    sessions.StopSession(&session);
    return true;
}

}  // namespace

ShownDisplays shown_displays(Sessions& sessions) {
    // The holders are gathered first, so callers can stop sessions while walking the result rather
    // than the session list itself.
    std::vector<SessionHolder> all;
    for (uint32_t type : {DEVICE_TYPE_NETWORK, DEVICE_TYPE_PCI_STATION, DEVICE_TYPE_USB_BOX})
        sessions.CollectByType(type, all);
    ShownDisplays shown;
    for (SessionHolder& session : all) {
        std::string display = session->DisplayText();
        if (!display.empty()) shown.emplace_back(session, std::move(display));
    }
    return shown;
}

bool end_session_of_ended_display(Sessions& sessions, const std::string& display) {
    // In list order: should a late signal name a number that has been handed
    // on already, the session that still shows the ended display is older
    // than the one that shows the new display.
    for (auto& [session, shown] : shown_displays(sessions)) {
        if (shown == display && end_session_showing(sessions, *session, display)) return true;
    }
    return false;
}

void stop_displays_without_session(Sessions& sessions, const std::vector<std::string>& running,
                                   IDisplayManagerClient& display_manager) {
    // Read after `running` was obtained, so a session that took one of those displays in the
    // meantime still counts as its owner. With ":3" and ":4" running and only ":3" shown, ":4" is
    // stopped.
    const ShownDisplays shown = shown_displays(sessions);
    for (const std::string& display : running) {
        const bool owned = std::any_of(shown.begin(), shown.end(), [&](const auto& s) { return s.second == display; });
        if (owned) continue;
        HV_LOG(LOG_LEVEL_INFO, "Display %s has no session: stopped", display.c_str());
        display_manager.StopDisplay(display);
    }
}

void end_sessions_without_display(Sessions& sessions, const ShownDisplays& shown,
                                  const std::vector<std::string>& running) {
    for (const auto& [session, display] : shown) {
        if (!contains(running, display)) end_session_showing(sessions, *session, display);
    }
}
