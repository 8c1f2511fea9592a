// pam_hvkiosk: turns a terminal session into a kiosk session when the
// access device's profile names one program to run instead of a desktop.
// It never fails a log-in: whatever is missing, the session starts as an
// ordinary one, without HV_KIOSK_APP.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ask_daemon.h"
#include "desktop_links.h"
#include "pam_entry_guard.h"
#include "pam_helpers.h"
#include "rpc_proxy.h"

namespace {

constexpr const char* kKioskVariable = "HV_KIOSK_APP";

const char* text_item(pam_handle_t* pamh, int item) {
    const void* value = nullptr;
    if (pam_get_item(pamh, item, &value) != PAM_SUCCESS) return nullptr;
    return static_cast<const char*>(value);
}

int open_kiosk_session(pam_handle_t* pamh) {
    pam_syslog(pamh, LOG_ERR, "pam_sm_open_session ++");
    const char* user = text_item(pamh, PAM_USER);
    const char* display = text_item(pamh, PAM_XDISPLAY);
    if (is_greeter_user(user) || display == nullptr) return PAM_SUCCESS;

    std::vector<char> screen(NORMALIZED_DISPLAY_SIZE(std::strlen(display)));
    if (!normalize_display(display, screen.data(), screen.size())) return PAM_SUCCESS;
    // Asked here rather than through session_program_lookup, which reads a
    // daemon that did not answer as no program without a word.
    std::string program;
    if (!ask_daemon(pamh, screen.data(), "no kiosk program",
                    [&](RPCProxy& proxy) { program = proxy.GetOneProgram(screen.data()); })) {
        return PAM_SUCCESS;
    }
    if (program.empty() || access(program.c_str(), X_OK) != 0) return PAM_SUCCESS;

    if (setup_desktop_links(user) == 0) {
        pam_syslog(pamh, LOG_INFO, "no kiosk desktop for %s: %s starts as an ordinary session", user ? user : "(none)",
                   screen.data());
        return PAM_SUCCESS;
    }
    // Sized to the whole path: a cut path could name another program.
    const std::string entry = std::string(kKioskVariable) + "=" + program;
    const int put = pam_putenv(pamh, entry.c_str());
    if (put != PAM_SUCCESS) {
        pam_syslog(pamh, LOG_ERR, "%s not set for %s: %s", kKioskVariable, screen.data(), pam_strerror(pamh, put));
    }
    return PAM_SUCCESS;
}

}  // namespace

extern "C" {

PAM_EXTERN int pam_sm_open_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_open_session", PAM_SUCCESS, [pamh] { return open_kiosk_session(pamh); });
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

}  // extern "C"
