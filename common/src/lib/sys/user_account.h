// A user of the password database, with what is needed to act with the
// user's rights.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct UserAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::vector<gid_t> groups;  // supplementary groups, the primary one included
    std::string shell;          // as the database gives it; may be empty
};

std::optional<UserAccount> find_user_account(const std::string& name);
