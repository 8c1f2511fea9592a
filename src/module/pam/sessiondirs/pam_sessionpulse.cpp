// pam_sessionpulse: every session of a user, the host's own included, gets
// a PulseAudio folder of its own. In a mount namespace of the session's
// own, "/home/<user>/.pulse/.hvsid_<id>" is bound over "/home/<user>/.pulse".
//
// Root works here inside a folder the user controls, so every step goes
// through descriptors opened without following links: a "~/.pulse" that
// is a link, no folder or not the user's is refused, never made, handed
// over or mounted over.
#include <fcntl.h>
#include <pwd.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "owned_folder.h"
#include "pam_entry_guard.h"
#include "pam_helpers.h"
#include "session_of_display.h"

namespace {

constexpr size_t kUserFolderSize = 256;
constexpr size_t kSessionFolderSize = 288;
constexpr const char kSessionPrefix[] = ".hvsid_";

template <size_t N>
bool format_path(char (&out)[N], const char* format, auto... args) {
    const int length = std::snprintf(out, N, format, args...);
    return length >= 0 && static_cast<size_t>(length) < N;
}

// The folder `name` of `parent` (shown in logs as `path`), made with mode
// 0700 and handed to the user when missing. An existing one must be a
// folder of the user's, not a link.
FolderFd user_folder_at(pam_handle_t* pamh, const FolderFd& parent, const char* name, const char* path,
                        const struct passwd& user) {
    bool made = mkdirat(parent.get(), name, 0700) == 0;
    if (!made && errno != EEXIST) {
        pam_syslog(pamh, LOG_ERR, "Error: failed to make %s directory (%s)\n", path, std::strerror(errno));
        return {};
    }
    FolderFd folder = open_folder_at(parent.get(), name);
    struct stat info;
    if (!folder.valid() || fstat(folder.get(), &info) != 0) {
        pam_syslog(pamh, LOG_ERR, "Refusing %s: %s\n", path, std::strerror(errno));
        return {};
    }
    if (made) {
        if (fchown(folder.get(), user.pw_uid, user.pw_gid) != 0) {
            pam_syslog(pamh, LOG_ERR, "Error: failed to chown %s (%s)\n", path, std::strerror(errno));
            return {};
        }
    } else if (info.st_uid != user.pw_uid) {
        pam_syslog(pamh, LOG_ERR, "Refusing %s: not owned by %s\n", path, user.pw_name);
        return {};
    }
    return folder;
}

bool bind_session_folder(pam_handle_t* pamh, uint32_t id) {
    if (!make_private_mounts(pamh)) return false;
    // Looked up first: nothing is made for a user the system does not know.
    const struct passwd* user = pam_user_passwd(pamh);
    if (user == nullptr) {
        pam_syslog(pamh, LOG_ERR, "Error: cannot read password database\n");
        return false;
    }
    char home[kUserFolderSize];
    char user_folder[kUserFolderSize];
    char session_name[32];
    char session_folder[kSessionFolderSize];
    if (!format_path(home, "/home/%s", user->pw_name) || !format_path(user_folder, "%s/.pulse", home) ||
        !format_path(session_name, "%s%ld", kSessionPrefix, static_cast<long>(id)) ||
        !format_path(session_folder, "%s/%s", user_folder, session_name)) {
        pam_syslog(pamh, LOG_ERR, "Error: user name too long for %s\n", home);
        return false;
    }
    const FolderFd home_folder = open_folder_at(AT_FDCWD, home);
    if (!home_folder.valid()) {
        pam_syslog(pamh, LOG_ERR, "Refusing %s: %s\n", home, std::strerror(errno));
        return false;
    }
    const FolderFd pulse = user_folder_at(pamh, home_folder, ".pulse", user_folder, *user);
    if (!pulse.valid()) return false;
    const FolderFd session = user_folder_at(pamh, pulse, session_name, session_folder, *user);
    if (!session.valid()) return false;
    if (!bind_folder(session, pulse)) {
        pam_syslog(pamh, LOG_ERR, "Failed to create fake mountpoint %s for pulseaudio: %s\n", session_folder,
                   std::strerror(errno));
        return false;
    }
    pam_syslog(pamh, LOG_ERR, "Successfully created fake mountpoint %s for pulseaudio!\n", session_folder);
    return true;
}

int open_session(pam_handle_t* pamh) {
    const uint32_t id = session_of_display(pamh);
    pam_syslog(pamh, LOG_INFO, "Creating fake mountpoint for pulseaudio");
    if (bind_session_folder(pamh, id)) return PAM_SUCCESS;
    pam_syslog(pamh, LOG_ERR, "Error during creating fake mountpoint for pulseaudio.");
    return PAM_SESSION_ERR;
}

// The first MNT_EXPIRE marks an idle mount, the second takes it away; a busy
// one stays and goes with the session's namespace. A link is not followed.
int close_session(pam_handle_t* pamh) {
    const void* user = nullptr;
    char user_folder[kUserFolderSize];
    if (pam_get_item(pamh, PAM_USER, &user) != PAM_SUCCESS || user == nullptr ||
        !format_path(user_folder, "/home/%s/.pulse", static_cast<const char*>(user))) {
        return PAM_SUCCESS;
    }
    if (umount2(user_folder, MNT_EXPIRE | UMOUNT_NOFOLLOW) == -1) umount2(user_folder, MNT_EXPIRE | UMOUNT_NOFOLLOW);
    return PAM_SUCCESS;
}

}  // namespace

extern "C" {

PAM_EXTERN int pam_sm_open_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_open_session", PAM_SESSION_ERR, [pamh] { return open_session(pamh); });
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_close_session", PAM_SUCCESS, [pamh] { return close_session(pamh); });
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

}  // extern "C"
