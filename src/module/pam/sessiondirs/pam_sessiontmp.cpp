// pam_sessiontmp and pam_sessiongl: one source, built twice. In a terminal
// session (the daemon knows DISPLAY) the module gives the session a mount
// namespace of its own and binds there either a private /tmp folder over
// /tmp, or the Mesa libraries over a GPU vendor's GL folder, since a
// terminal session draws where only Mesa's software GL works.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "owned_folder.h"
#include "pam_entry_guard.h"
#include "pam_helpers.h"
#include "session_of_display.h"

namespace {

#ifndef HV_SESSION_GL

// Marks in the PAM handle that this open bound /tmp, so that close never
// unmounts the /tmp of a process that did not get a namespace of its own.
constexpr const char kTmpBound[] = "hv_session_tmp_bound";

constexpr size_t kTmpPathSize = 128;

// The first free "/tmp/.tmp-<id>-<n>", made (0700) and opened. Anything at
// a name, even a dangling link, or a name taken meanwhile moves on to the
// next n, so no other user can block the session by guessing the name.
FolderFd make_session_tmp(pam_handle_t* pamh, uint32_t id, char (&path)[kTmpPathSize]) {
    for (unsigned n = 1; n < UINT_MAX; ++n) {
        const int length = std::snprintf(path, sizeof path, "/tmp/.tmp-%ld-%u", static_cast<long>(id), n);
        if (length < 0 || static_cast<size_t>(length) >= sizeof path) break;
        struct stat existing;
        if (lstat(path, &existing) == 0) continue;
        if (mkdir(path, 0700) != 0) {
            if (errno == EEXIST) continue;
            pam_syslog(pamh, LOG_ERR, "Error: failed to make %s directory (%s)\n", path, std::strerror(errno));
            return {};
        }
        // /tmp is sticky: nobody else can swap the new root-owned folder.
        FolderFd folder = open_folder_at(AT_FDCWD, path);
        if (!folder.valid()) {
            pam_syslog(pamh, LOG_ERR, "Error: failed to make %s directory (%s)\n", path, std::strerror(errno));
        }
        return folder;
    }
    pam_syslog(pamh, LOG_ERR, "Error: no free name for the session's /tmp folder\n");
    return {};
}

bool bind_session_tmp(pam_handle_t* pamh, uint32_t id) {
    if (!make_private_mounts(pamh)) return false;
    char path[kTmpPathSize];
    const FolderFd folder = make_session_tmp(pamh, id, path);
    if (!folder.valid()) return false;
    const struct passwd* user = pam_user_passwd(pamh);
    if (user == nullptr) {
        syslog(LOG_ERR, "Error: cannot read password database\n");
        return false;
    }
    if (fchown(folder.get(), user->pw_uid, user->pw_gid) != 0) {
        pam_syslog(pamh, LOG_ERR, "Error: failed to chown %s (%s)\n", path, std::strerror(errno));
        return false;
    }
    if (mount(descriptor_path(folder).c_str(), "/tmp", "", MS_BIND, "") != 0) {
        pam_syslog(pamh, LOG_ERR, "Error: failed to create fake /tmp mountpoint for %s (%s)\n", path,
                   std::strerror(errno));
        return false;
    }
    pam_set_data(pamh, kTmpBound, const_cast<char*>(kTmpBound), nullptr);
    pam_syslog(pamh, LOG_ERR, "Successfully created fake mountpoint for /tmp!\n");
    return true;
}

int open_session_tmp(pam_handle_t* pamh) {
    const uint32_t id = session_of_display(pamh);
    if (id == 0) return PAM_SUCCESS;
    pam_syslog(pamh, LOG_INFO, "Creating fake tmp for session %lu\n", static_cast<unsigned long>(id));
    if (bind_session_tmp(pamh, id)) return PAM_SUCCESS;
    pam_syslog(pamh, LOG_ERR, "Error during creating fake mountpoint for /tmp.");
    return PAM_SESSION_ERR;
}

int close_session_tmp(pam_handle_t* pamh) {
    const void* bound = nullptr;
    if (pam_get_data(pamh, kTmpBound, &bound) == PAM_SUCCESS) umount("/tmp");
    return PAM_SUCCESS;
}

#else

struct LibraryPair {
    const char* target;
    const char* source;
};
constexpr LibraryPair kLibraryPairs[] = {
    {"/usr/lib/nvidia-current", "/usr/lib/mesa"},
    {"/usr/lib/fglrx", "/usr/lib/mesa"},
};

bool bind_mesa(pam_handle_t* pamh) {
    if (!make_private_mounts(pamh)) return false;
    for (const LibraryPair& pair : kLibraryPairs) {
        if (!is_directory(pair.target)) continue;
        if (mount(pair.source, pair.target, "", MS_BIND, "") == 0) {
            pam_syslog(pamh, LOG_INFO, "Successfully created fake mountpoint for mesa from %s\n", pair.target);
            return true;
        }
        pam_syslog(pamh, LOG_ERR, "Failed to obscure %s: %s\n", pair.target, std::strerror(errno));
    }
    return false;
}

int open_session_gl(pam_handle_t* pamh) {
    if (session_of_display(pamh) == 0) return PAM_SUCCESS;
    pam_syslog(pamh, LOG_INFO, "Creating fake mountpoint for mesa");
    if (bind_mesa(pamh)) return PAM_SUCCESS;
    pam_syslog(pamh, LOG_ERR, "Error during obscuring proprietary libraries - OpenGL may not work correctly.");
    return PAM_SESSION_ERR;
}

#endif

}  // namespace

extern "C" {

PAM_EXTERN int pam_sm_open_session(pam_handle_t* pamh, int, int, const char**) {
    return pam_guarded_entry(pamh, "pam_sm_open_session", PAM_SESSION_ERR, [pamh] {
#ifdef HV_SESSION_GL
        return open_session_gl(pamh);
#else
        return open_session_tmp(pamh);
#endif
    });
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t* pamh, int, int, const char**) {
#ifdef HV_SESSION_GL
    (void)pamh;
    return PAM_SUCCESS;  // the binding ends with the session's namespace
#else
    return pam_guarded_entry(pamh, "pam_sm_close_session", PAM_SUCCESS, [pamh] { return close_session_tmp(pamh); });
#endif
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

}  // extern "C"
