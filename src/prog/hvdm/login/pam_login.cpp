/*
 * Ties one PAM transaction to the lifetime of an object. Open runs the steps in order and hands
 * out an object only when all of them passed; before that it cleans up itself, afterwards the
 * destructor does. User and Environment ask the same handle, so they show what the modules changed
 * during the log-in.
 */
#include "pam_login.h"

#include <syslog.h>

#include <cstdlib>

namespace {

// Automatic log-ins have nobody to ask: a prompt fails the conversation, so
// a module that wants a secret fails instead of getting an empty one.
// Messages are logged.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void*) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    for (int i = 0; i < count; ++i) {
        const struct pam_message* message = messages[i];
        switch (message->msg_style) {
        case PAM_ERROR_MSG: syslog(LOG_WARNING, "PAM says: %s", message->msg ? message->msg : ""); break;
        case PAM_TEXT_INFO: syslog(LOG_INFO, "PAM says: %s", message->msg ? message->msg : ""); break;
        default:
            syslog(LOG_ERR, "refusing a PAM prompt: an automatic log-in answers no questions");
            // Returned before the array is allocated, so there is nothing to free.
            return PAM_CONV_ERR;
        }
    }
    *responses = static_cast<struct pam_response*>(calloc(static_cast<size_t>(count), sizeof(struct pam_response)));
    // The PAM side releases the array with free(), so it must come from calloc, not new. The
    // zeroed entries are the empty answers to plain messages.
    return *responses ? PAM_SUCCESS : PAM_BUF_ERR;
}

bool step_ok(pam_handle_t* handle, int result, const char* step, const std::string& user) {
    if (result == PAM_SUCCESS) return true;
    syslog(LOG_ERR, "%s of %s failed: %s", step, user.c_str(), pam_strerror(handle, result));
    return false;
}

}  // namespace

std::unique_ptr<PamLogin> PamLogin::Open(const std::string& service, const std::string& user,
                                         const std::string& display) {
    // On the heap, so the address given to pam_start stays valid when ownership moves into the
    // object.
    auto conversation = std::make_unique<pam_conv>(pam_conv{converse, nullptr});
    pam_handle_t* handle = nullptr;
    int result = pam_start(service.c_str(), user.c_str(), conversation.get(), &handle);
    if (result != PAM_SUCCESS) {
        syslog(LOG_ERR, "pam_start of service %s for %s failed: %s", service.c_str(), user.c_str(),
               pam_strerror(handle, result));
        if (handle) pam_end(handle, result);
        return nullptr;
    }
    bool credentials = false;
    // The chain stops at the first failure, and `result` then holds that step's code for pam_end.
    // `credentials` becomes true only once pam_setcred has passed, so the clean-up below knows
    // whether there is something to delete.
    if (step_ok(handle, result = pam_set_item(handle, PAM_XDISPLAY, display.c_str()), "PAM_XDISPLAY", user) &&
        step_ok(handle, result = pam_set_item(handle, PAM_TTY, display.c_str()), "PAM_TTY", user) &&
        step_ok(handle, result = pam_authenticate(handle, 0), "pam_authenticate", user) &&
        step_ok(handle, result = pam_acct_mgmt(handle, 0), "pam_acct_mgmt", user) &&
        (credentials = step_ok(handle, result = pam_setcred(handle, PAM_ESTABLISH_CRED), "pam_setcred", user)) &&
        step_ok(handle, result = pam_open_session(handle, 0), "pam_open_session", user)) {
        return std::unique_ptr<PamLogin>(new PamLogin(handle, std::move(conversation), service));
    }
    // Reached with credentials only when opening the session failed. This call's own result is
    // dropped, so that pam_end still gets the code of the failed step.
    if (credentials) pam_setcred(handle, PAM_DELETE_CRED);
    pam_end(handle, result);
    return nullptr;
}

PamLogin::~PamLogin() {
    // Copied first, so that the log lines below name the same user whatever the closing modules do
    // to the item.
    const std::string user = User();
    int result = pam_close_session(handle_, 0);
    if (step_ok(handle_, result, "pam_close_session", user))
        syslog(LOG_INFO, "closed the %s session of %s", service_.c_str(), user.c_str());
    // Done even when closing the session failed, in the reverse order of Open. pam_end gets the
    // first failure of the two, or success.
    const int deleted = pam_setcred(handle_, PAM_DELETE_CRED);
    step_ok(handle_, deleted, "pam_setcred (delete)", user);
    pam_end(handle_, result != PAM_SUCCESS ? result : deleted);
}

std::string PamLogin::User() const {
    const void* user = nullptr;
    // PAM returns a pointer into the handle, which the caller must not free; the returned string
    // is a copy that outlives it.
    if (pam_get_item(handle_, PAM_USER, &user) != PAM_SUCCESS || user == nullptr) return {};
    return static_cast<const char*>(user);
}

std::vector<std::string> PamLogin::Environment() const {
    std::vector<std::string> environment;
    char** list = pam_getenvlist(handle_);
    // The list and its strings belong to the caller, so each string is freed once copied and the
    // array after the loop. A null list gives an empty environment.
    for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
        free(*entry);
    }
    free(list);
    return environment;
}
