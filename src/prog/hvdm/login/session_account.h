// The session user's account, as the session is started with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct SessionAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::string shell;
};

// Automatic log-ins are for people, never for root or system accounts.
constexpr uid_t kFirstRegularUid = 1000;

// From the password database; nothing for an unknown user.
std::optional<SessionAccount> find_session_account(const std::string& name);

// The user's authority file, where the console's screen view and the
// observer look for it: "/home/<user>/.Xauthority".
std::string user_authority_path(const std::string& name);
