// The session user's account, as the session is started with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "sys/user_account.h"

// Automatic log-ins are for people, never for root or system accounts.
constexpr uid_t kFirstRegularUid = 1000;

// From the password database, with "/bin/sh" for an account without a
// shell; nothing for an unknown user.
std::optional<UserAccount> find_session_account(const std::string& name);

// The user's authority file, where the console's screen view and the
// observer look for it: "/home/<user>/.Xauthority".
std::string user_authority_path(const std::string& name);
