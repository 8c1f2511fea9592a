#include "ended_link_session.h"

#include <string>

#include "display_manager_client.h"
#include "netapi/message.h"
#include "session/sessions.h"

void stop_ended_link_session(Sessions& sessions, pid_t pid, IDisplayManagerClient& display_manager) {
    SessionHolder session;
    if (!sessions.Find(SESSION_KEY_PROCESS, static_cast<uint32_t>(pid), session)) return;
    // Both are cleared before anything is stopped. The reaped process id may
    // already belong to an unrelated process, which a stop would signal; and
    // the display manager hands a freed display number to the next session,
    // whose display a second StopDisplay of the same text would end.
    const std::string display = session->ClearLinkProcess();
    if (!display.empty()) display_manager.StopDisplay(display);
    sessions.RemoveSession(session.Get());
}
