#include "desktop_links.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uid_t kLastSystemUid = 999;

struct LinkPlan {
    std::string path;    // ~/.config/<name>
    std::string moved;   // the same with ".halvermoot"
    const char* target;  // the shared file
};

// Replaces whatever is at `plan.path` by a link to the shared file.
bool place_link(const LinkPlan& plan) {
    struct stat info {};
    if (stat(plan.path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) {
            if (unlink(plan.path.c_str()) != 0) return false;
        } else if (S_ISDIR(info.st_mode)) {
            if (rename(plan.path.c_str(), plan.moved.c_str()) != 0) return false;
        } else {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    return symlink(plan.target, plan.path.c_str()) == 0;
}

// Runs as the user: everything here is what the user could do alone.
bool set_up_as_user(const std::string& home, const std::string& config, const std::vector<LinkPlan>& plans) {
    struct stat info {};
    if (stat(home.c_str(), &info) != 0) return false;
    if (stat(config.c_str(), &info) != 0) {
        if (errno != ENOENT || mkdir(config.c_str(), 0700) != 0) return false;
    } else if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    for (const LinkPlan& plan : plans) {
        if (!place_link(plan)) return false;
    }
    return true;
}

bool become(uid_t uid, gid_t gid) {
    if (geteuid() == uid) return true;
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

}  // namespace

int setup_desktop_links(const char* user_name) {
    if (user_name == nullptr) return 0;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user_name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return 0;
    if (entry.pw_uid <= kLastSystemUid || entry.pw_dir == nullptr) return 0;

    // Everything the child needs is made before the fork: after it only
    // plain system calls run, as the parent may have threads.
    const std::string home = entry.pw_dir;
    const std::string config = home + "/.config";
    const std::vector<LinkPlan> plans = {
        {config + "/openbox", config + "/openbox.halvermoot", kSharedOpenboxConfig},
        {config + "/tint2", config + "/tint2.halvermoot", kSharedTint2Config},
    };
    const uid_t uid = entry.pw_uid;
    const gid_t gid = entry.pw_gid;

    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) _exit(become(uid, gid) && set_up_as_user(home, config, plans) ? 0 : 1);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
