// The password check of automatic log-in, through the host's PAM stack of the
// service "passwd".
#pragma once

constexpr const char* kPasswordCheckService = "passwd";

enum PasswordCheckResult {
    PASSWORD_ACCEPTED = 0,
    PASSWORD_PAM_END_FAILED = 1,
    PASSWORD_REFUSED = 2,  // also when PAM could not start
};

// Says only whether the password was accepted, never why not; callers log
// their own texts and wipe their copies of the password.
int check_user_password(const char* user, const char* password);
