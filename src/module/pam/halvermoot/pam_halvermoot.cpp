// pam_halvermoot: logs a terminal session's configured user in without a
// password and tells the daemon who logs in and out on each display. The
// decisions are made on the process's DISPLAY, which is set from
// PAM_XDISPLAY unless it is already there.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <stdlib.h>
#include <syslog.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "autologin_token.h"
#include "pam_entry_guard.h"
#include "pam_helpers.h"
#include "ts_client.h"

namespace {

constexpr long kFirstRegularUid = 1000;

// A PAM text item as a copy (a later pam_set_item frees the item's memory).
std::optional<std::string> text_item(pam_handle_t* pamh, int item) {
    const void* value = nullptr;
    if (pam_get_item(pamh, item, &value) != PAM_SUCCESS || value == nullptr) return std::nullopt;
    return std::string(static_cast<const char*>(value));
}

std::string normalized(const std::string& display) {
    std::string out(NORMALIZED_DISPLAY_SIZE(display.size()), '\0');
    if (!normalize_display(display.c_str(), out.data(), out.size())) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// DISPLAY from PAM_XDISPLAY, never overwritten. When it already names
// another display, that one is still used, and both are logged.
void set_display(pam_handle_t* pamh, const std::string& xdisplay) {
    const std::string wanted = normalized(xdisplay);
    const char* current = getenv("DISPLAY");
    if (current == nullptr) {
        setenv("DISPLAY", wanted.c_str(), 0);
    } else if (normalized(current) != wanted) {
        pam_syslog(pamh, LOG_INFO, "DISPLAY %s differs from PAM_XDISPLAY %s; DISPLAY is used", current,
                   xdisplay.c_str());
    }
}

struct FreeDeleter {
    void operator()(char* text) const { free(text); }
};

// A daemon that failed or did not answer in time counts as no daemon; one
// line says so, with what the module does instead.
void log_no_answer(pam_handle_t* pamh, const char* otherwise) {
    log_no_daemon_answer(pamh, getenv("DISPLAY"), nullptr, otherwise);
}

// The session of DISPLAY; 0 for none, and when the daemon failed.
uint32_t current_session_id(pam_handle_t* pamh, const char* otherwise) {
    uint32_t id = 0;
    if (ts_query_current_session_id(&id) == TS_FAILED) log_no_answer(pamh, otherwise);
    return id;
}

// The session's automatic log-in user when it is exactly `user` with a
// regular account; logs why not otherwise.
bool is_autologin_user(pam_handle_t* pamh, const std::string& user) {
    const uint32_t id = current_session_id(pamh, "no automatic log-in");
    pam_syslog(pamh, LOG_INFO, "session id = %u\n", id);
    if (id == 0) return false;
    std::unique_ptr<char, FreeDeleter> name(ts_is_autologin(id));
    if (!name) log_no_answer(pamh, "no automatic log-in");
    pam_syslog(pamh, LOG_INFO, "autologin = %s\n", name ? name.get() : "");
    if (!name || name.get()[0] == '\0') return false;
    if (user != name.get()) {
        pam_syslog(pamh, LOG_INFO, "pam user= %s, autologin user= %s\n", user.c_str(), name.get());
        return false;
    }
    return uid_of_user(name.get()) >= kFirstRegularUid;
}

int log_in_automatically(pam_handle_t* pamh, const std::string& user) {
    pam_syslog(pamh, LOG_INFO, "%s is logged in automatically for the session on display %s", user.c_str(),
               getenv("DISPLAY"));
    AutologinToken setting = read_autologin_token();
    if (!setting.problem.empty()) {
        pam_syslog(pamh, LOG_WARNING, "Settings file %s %s; it is ignored", kHalvermootConfPath,
                   setting.problem.c_str());
    }
    if (pam_set_item(pamh, PAM_USER, user.c_str()) != PAM_SUCCESS ||
        pam_set_item(pamh, PAM_AUTHTOK, setting.token.c_str()) != PAM_SUCCESS) {
        pam_syslog(pamh, LOG_ERR, "cannot set the user and token of the automatic log-in");
        return PAM_AUTH_ERR;
    }
    pam_syslog(pamh, LOG_INFO, "automatic log-in of %s", user.c_str());
    return PAM_SUCCESS;
}

int authenticate(pam_handle_t* pamh) {
    const std::optional<std::string> user = text_item(pamh, PAM_USER);
    const std::optional<std::string> xdisplay = text_item(pamh, PAM_XDISPLAY);
    if (xdisplay) set_display(pamh, *xdisplay);
    if (user && is_greeter_user(user->c_str())) return PAM_IGNORE;
    const bool named = user && !user->empty();
    if (getenv("DISPLAY") != nullptr && named && is_autologin_user(pamh, *user)) {
        return log_in_automatically(pamh, *user);
    }
    if (!named) pam_set_item(pamh, PAM_USER, " ");
    return PAM_USER_UNKNOWN;
}

// Step one of open and close: false when there is no display to ask about.
bool session_display(pam_handle_t* pamh) {
    const std::optional<std::string> xdisplay = text_item(pamh, PAM_XDISPLAY);
    if (xdisplay) {
        set_display(pamh, *xdisplay);
        return true;
    }
    return getenv("DISPLAY") != nullptr;
}

int open_session(pam_handle_t* pamh) {
    pam_syslog(pamh, LOG_INFO, "pam_sm_open_session setenv \n");
    if (!session_display(pamh)) return PAM_SUCCESS;
    const std::optional<std::string> user = text_item(pamh, PAM_USER);
    pam_syslog(pamh, LOG_INFO, "pam_sm_open_session hostusername %s", user ? user->c_str() : "(none)");
    if (user && is_greeter_user(user->c_str())) return PAM_SUCCESS;
    // Id 0 is asked too: the daemon then records the host console's user.
    const uint32_t id = current_session_id(pamh, "taken as the host's display");
    if (user) ts_set_session_user(id, user->c_str());
    // For the session's sound module and GL programs. Id 0 is no terminal
    // (and as a segment key it would be IPC_PRIVATE).
    if (id != 0) pam_putenv(pamh, ("HV_SESSION=" + std::to_string(id)).c_str());
    return PAM_SUCCESS;
}

int close_session(pam_handle_t* pamh) {
    if (!session_display(pamh)) return PAM_SUCCESS;
    const std::optional<std::string> user = text_item(pamh, PAM_USER);
    if (user && is_greeter_user(user->c_str())) return PAM_SUCCESS;
    const uint32_t id = current_session_id(pamh, "no log-out sent");
    if (id != 0) ts_logout(id);
    return PAM_SUCCESS;
}

}  // namespace

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_authenticate", PAM_USER_UNKNOWN, [&] { return authenticate(pamh); });
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

// Open and close never fail a log-in.
PAM_EXTERN int pam_sm_open_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_open_session", PAM_SUCCESS, [&] { return open_session(pamh); });
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_close_session", PAM_SUCCESS, [&] { return close_session(pamh); });
}

}  // extern "C"
