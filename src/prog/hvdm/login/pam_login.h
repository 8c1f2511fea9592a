// A user's log-in through a PAM service, as a display manager makes it:
// start with the user, the X display as PAM_XDISPLAY and PAM_TTY,
// authenticate, check the account, establish credentials, open the session;
// the session is closed and the credentials deleted when the object goes.
#pragma once

#include <security/pam_appl.h>

#include <memory>
#include <string>
#include <vector>

class PamLogin {
public:
    // The open log-in, or null when a step failed: that step is logged with
    // PAM's reason and the steps before it are undone. The conversation
    // answers no prompt, so only a log-in without a secret passes.
    static std::unique_ptr<PamLogin> Open(const std::string& service, const std::string& user,
                                          const std::string& display);
    ~PamLogin();
    PamLogin(const PamLogin&) = delete;
    PamLogin& operator=(const PamLogin&) = delete;

    // PAM_USER as the stack left it.
    std::string User() const;
    // The PAM environment ("NAME=value").
    std::vector<std::string> Environment() const;

private:
    PamLogin(pam_handle_t* handle, std::unique_ptr<pam_conv> conversation, std::string service)
        : handle_(handle), conversation_(std::move(conversation)), service_(std::move(service)) {}

    pam_handle_t* handle_;
    std::unique_ptr<pam_conv> conversation_;
    std::string service_;
};
