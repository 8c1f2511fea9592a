/*
 * Completes the looked-up account with a shell, and builds the authority path from the name, not
 * the home field.
 */
#include "session_account.h"

std::optional<UserAccount> find_session_account(const std::string& name) {
    std::optional<UserAccount> account = find_user_account(name);
    if (account && account->shell.empty()) account->shell = "/bin/sh";
    return account;
}

std::string user_authority_path(const std::string& name) { return "/home/" + name + "/.Xauthority"; }
