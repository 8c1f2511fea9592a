/*
 * Queries the daemon through ask_daemon, whose callback stores the id; if no call completes, the
 * initial 0 is returned.
 */
#include "session_of_display.h"

#include <cstdlib>

#include "ask_daemon.h"
#include "rpc_proxy.h"

uint32_t session_of_display(pam_handle_t* pamh) noexcept {
    uint32_t id = 0;
    ask_daemon(pamh, std::getenv("DISPLAY"), "taken as the host's display",
               [&id](RPCProxy& proxy) { id = proxy.GetSessionId(RPCProxy::kDisplayFromEnvironment); });
    return id;
}
