// The environment the user's session starts with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session_account.h"

// The PAM environment, with the session's own entries (HOME, USER, LOGNAME,
// SHELL, PATH, DISPLAY, XAUTHORITY, HV_SESSION) put over any entry of the
// same name; each name once.
std::vector<std::string> session_environment(const std::vector<std::string>& pam_environment,
                                             const UserAccount& account, const std::string& display,
                                             uint32_t session_id);
