// The token the automatic log-in places in PAM_AUTHTOK. It is a setting in a
// root-only file rather than a module argument, because the PAM service
// files are readable by everyone.
#pragma once

#include <string>
#include <string_view>

constexpr const char* kHalvermootConfPath = "/etc/halvermoot/pam_halvermoot.conf";
constexpr const char* kAutologinTokenGroup = "autologin";
constexpr const char* kAutologinTokenKey = "token";
constexpr const char* kAutologinTokenDefault = "penqivaxt";

struct AutologinToken {
    AutologinToken() = default;
    AutologinToken(const AutologinToken&) = delete;
    AutologinToken& operator=(const AutologinToken&) = delete;
    AutologinToken(AutologinToken&&) = default;
    AutologinToken& operator=(AutologinToken&&) = default;
    ~AutologinToken();

    std::string token = kAutologinTokenDefault;
    // Why the file was not used, for one log line; empty when it was used or
    // is missing. It never holds the file's contents.
    std::string problem;
};

enum class TokenText { kFound, kNoKey, kUnparsable };

// Reads the token from key file text into `token` (left as it is unless
// found).
TokenText autologin_token_from_text(std::string_view text, std::string& token);

// Reads the setting from `path`. The default stands when the file or the key
// is missing, and when the file is not root's own regular file, others can
// write it, or it cannot be read or parsed (then with `problem` set).
AutologinToken read_autologin_token(const char* path = kHalvermootConfPath);
