#include "session_account.h"

#include <pwd.h>

#include <vector>

std::optional<SessionAccount> find_session_account(const std::string& name) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    SessionAccount account;
    account.name = found->pw_name;
    account.uid = found->pw_uid;
    account.gid = found->pw_gid;
    account.home = found->pw_dir ? found->pw_dir : "";
    account.shell = found->pw_shell && found->pw_shell[0] ? found->pw_shell : "/bin/sh";
    return account;
}

std::string user_authority_path(const std::string& name) { return "/home/" + name + "/.Xauthority"; }
