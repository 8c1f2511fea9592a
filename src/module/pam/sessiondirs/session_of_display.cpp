#include "session_of_display.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <exception>

#include "rpc_proxy.h"

uint32_t session_of_display(pam_handle_t* pamh) noexcept {
    try {
        return RPCProxy::Instance().GetSessionId(RPCProxy::kDisplayFromEnvironment);
    } catch (const std::exception& error) {
        pam_syslog(pamh, LOG_DEBUG, "no terminal session: %s", error.what());
    } catch (...) {
        pam_syslog(pamh, LOG_DEBUG, "no terminal session");
    }
    return 0;
}
