/* pam_hvpermit: permits on the host's own display only. It stands where a
 * display manager's automatic log-in service would permit everyone, so the
 * host keeps its automatic log-in while the terminal sessions served by the
 * same display manager never log in through it. */
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <stdint.h>
#include <stdlib.h>
#include <syslog.h>

#include "pam_helpers.h"
#include "ts_client.h"

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    (void)argc;
    (void)argv;
    const void* xdisplay = NULL;
    if (pam_get_item(pamh, PAM_XDISPLAY, &xdisplay) == PAM_SUCCESS && xdisplay != NULL) {
        setenv("DISPLAY", (const char*)xdisplay, 0);
    }
    uint32_t id = 0;
    /* Without the daemon there are no terminal sessions; a daemon that fails
     * to answer may well have one on this display, so that refuses. */
    if (ts_query_current_session_id(&id) == TS_FAILED) {
        log_no_daemon_answer(pamh, getenv("DISPLAY"), NULL, "no automatic log-in");
        return PAM_AUTH_ERR;
    }
    pam_syslog(pamh, LOG_INFO, "session id = %d\n", (int)id);
    if (id != 0) return PAM_AUTH_ERR;
    pam_syslog(pamh, LOG_INFO, "host - autologin!");
    return PAM_SUCCESS;
}

/* The other entries have nothing to check. */
#define HV_NOTHING_TO_DO(entry)                                                        \
    PAM_EXTERN int entry(pam_handle_t* pamh, int flags, int argc, const char** argv) { \
        (void)pamh;                                                                    \
        (void)flags;                                                                   \
        (void)argc;                                                                    \
        (void)argv;                                                                    \
        return PAM_SUCCESS;                                                            \
    }

HV_NOTHING_TO_DO(pam_sm_setcred)
HV_NOTHING_TO_DO(pam_sm_acct_mgmt)
HV_NOTHING_TO_DO(pam_sm_open_session)
HV_NOTHING_TO_DO(pam_sm_close_session)
HV_NOTHING_TO_DO(pam_sm_chauthtok)
