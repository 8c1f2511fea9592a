/*
 * Looks a user up by name and copies the entry and its group list into a self-contained
 * UserAccount. Both lookups retry with more room until the data fits.
 */
#include "sys/user_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

std::optional<UserAccount> find_user_account(const std::string& name) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error;
    while ((error = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found) return std::nullopt;

    // The entry's strings point into `buffer`, so they are copied before it goes away.
    UserAccount account{found->pw_name, found->pw_uid, found->pw_gid, found->pw_dir ? found->pw_dir : "", {},
                        found->pw_shell ? found->pw_shell : ""};
    int count = 16;
    account.groups.resize(static_cast<std::size_t>(count));
    while (getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) < 0) {
        // A failed call leaves the needed number in `count`; 16 more allow for growth before the
        // retry.
        account.groups.resize(static_cast<std::size_t>(count) + 16);
        count = static_cast<int>(account.groups.size());
    }
    account.groups.resize(static_cast<std::size_t>(count));
    return account;
}
