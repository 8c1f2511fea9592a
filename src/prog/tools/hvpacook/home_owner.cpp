/*
 * Gives up root for good in favour of the owner of a home folder, after checking that folder and
 * owner belong together. A failure while the ids are being changed can leave some of them changed,
 * so the caller must stop its work on false.
 */
#include "home_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hvpacook {

bool become_home_owner(const std::string& home, std::string& error) {
    struct stat info {};
    if (lstat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "home is not a folder";
        return false;
    }
    if (info.st_uid == 0) {
        error = "home belongs to root";
        return false;
    }
    const passwd* entry = getpwuid(info.st_uid);
    // The paths are compared as text: "/home/u/" does not match an entry of "/home/u".
    if (!entry || !entry->pw_dir || home != entry->pw_dir) {
        error = "home is not its owner's home";
        return false;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    // Groups come first, because after setresuid the process may no longer change them. Setting
    // the real, effective and saved ids together leaves no root id to return to.
    if (initgroups(entry->pw_name, gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
        error = "cannot take the owner's ids";
        return false;
    }
    return true;
}

}  // namespace hvpacook
