#include "link_exit.h"

#include <sys/wait.h>

#include "display_manager_client.h"
#include "ended_link_session.h"
#include "netapi/message.h"
#include "netapi_global.h"
#include "sys/log.h"

namespace {

class ReapedLinkSession final : public EndedLinkSession {
public:
    ReapedLinkSession(Sessions& sessions, Session& session) : sessions_(sessions), session_(session) {}

    std::string DetachEndedLink() override { return session_.ClearLinkProcess(); }
    void Remove() override { sessions_.RemoveSession(&session_); }

private:
    Sessions& sessions_;
    Session& session_;
};

}  // namespace

void on_link_process_exit(pid_t pid, int status, IDisplayManagerClient& display_manager) {
    log_printf(nullptr, 0, LOG_LEVEL_VERBOSE, 0, "Link process %d ended (status %d)", pid, status);
    CxAutoCastPointer<Sessions> sessions;
    if (!netapi_get_sessions(sessions)) return;
    SessionHolder session;
    if (!sessions->Find(SESSION_KEY_PROCESS, static_cast<uint32_t>(pid), session)) return;
    ReapedLinkSession ended(*sessions, *session);
    stop_ended_link_session(ended, [&display_manager](const char* display) { display_manager.StopDisplay(display); });
}
