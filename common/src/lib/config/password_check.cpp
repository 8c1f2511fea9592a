#include "config/password_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace {

void free_responses(pam_response* responses, int count) {
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp) {
            explicit_bzero(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// Answers every echo-off prompt with the password. Informational and error
// texts need no answer (a stack that warns of an expiring password must not
// refuse a right one); an echo-on prompt asks for something other than the
// password and ends the conversation.
int answer_with_password(int count, const pam_message** messages, pam_response** out, void* data) {
    if (count <= 0 || !messages || !out) return PAM_CONV_ERR;
    const char* password = static_cast<const char*>(data);
    auto* responses = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!responses) return PAM_CONV_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            responses[i].resp = strdup(password);
            if (!responses[i].resp) {
                free_responses(responses, count);
                return PAM_CONV_ERR;
            }
            break;
        case PAM_TEXT_INFO:
        case PAM_ERROR_MSG: break;
        default: free_responses(responses, count); return PAM_CONV_ERR;
        }
    }
    *out = responses;
    return PAM_SUCCESS;
}

}  // namespace

int check_user_password(const char* user, const char* password) {
    if (!user || !password) return PASSWORD_REFUSED;
    pam_conv conversation{answer_with_password, const_cast<char*>(password)};
    pam_handle_t* handle = nullptr;
    if (pam_start(kPasswordCheckService, user, &conversation, &handle) != PAM_SUCCESS) return PASSWORD_REFUSED;
    int status = pam_authenticate(handle, 0);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, 0);
    if (pam_end(handle, status) != PAM_SUCCESS) return PASSWORD_PAM_END_FAILED;
    return status == PAM_SUCCESS ? PASSWORD_ACCEPTED : PASSWORD_REFUSED;
}
