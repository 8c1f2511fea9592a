// A PAM module for tests that carries RPCProxy as the session modules do:
// auth asks the daemon for the session of DISPLAY and succeeds when there
// is one. It shows that such a module survives being unloaded and loaded
// again in one process, and that a bus failure never leaves its C entry.
#include <security/pam_modules.h>

#include "pam_entry_guard.h"
#include "rpc_proxy.h"

// Kept until the program ends, as the session modules keep theirs.
static RPCClient& module_client() {
    static auto* client = new RPCClient;
    return *client;
}

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_authenticate", PAM_AUTHINFO_UNAVAIL, [] {
        const uint32_t id = module_client().Proxy().GetSessionId(RPCProxy::kDisplayFromEnvironment);
        return id != 0 ? PAM_SUCCESS : PAM_USER_UNKNOWN;
    });
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

}  // extern "C"
