/*
 * Normalizes display texts, looks up users, detaches the process's mounts and words the log line
 * for a silent daemon. _GNU_SOURCE has to come before the first system header, or sched.h does not
 * declare unshare.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* unshare */
#endif

#include "pam_helpers.h"

#include <errno.h>
#include <sched.h>
#include <security/pam_ext.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>

static const char kGreeterUser[] = "lightdm";

bool normalize_display(const char* display, char* out, size_t out_size) {
    if (out != NULL && out_size > 0) out[0] = '\0';
    if (display == NULL || out == NULL) return false;
    const char* colon = strchr(display, ':');
    const char* prefix = colon != NULL ? "" : ":";
    const char* rest = colon != NULL ? colon : display;
    const size_t length = strlen(prefix) + strlen(rest);
    /* The dot is sought only after the host part is dropped, so "a.b:1" still gets its screen and
       becomes ":1.0". */
    const char* suffix = strchr(rest, '.') != NULL ? "" : ".0";
    if (length + strlen(suffix) + 1 > out_size) return false;
    strcpy(out, prefix);
    strcat(out, rest);
    strcat(out, suffix);
    return true;
}

bool is_greeter_user(const char* user) { return user != NULL && strcmp(user, kGreeterUser) == 0; }

bool is_directory(const char* path) {
    struct stat info;
    return path != NULL && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

/* The order matters. Mounts must be shared before unshare, so that the new namespace's copies are
   peers of the host's; turning them into slaves afterwards cuts only the way back to the host. A
   private mount made slave would stay private and miss later host mounts. */
bool make_private_mounts(pam_handle_t* pamh) {
    if (mount("", "/", "", MS_REC | MS_SHARED, "") != 0) {
        pam_syslog(pamh, LOG_ERR, "Failed to mark / shared: %s\n", strerror(errno));
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        pam_syslog(pamh, LOG_ERR, "Failed to unshare mounts: %s\n", strerror(errno));
        return false;
    }
    if (mount("", "/", "", MS_REC | MS_SLAVE, "") != 0) {
        pam_syslog(pamh, LOG_ERR, "Failed to mark / rslave: %s\n", strerror(errno));
        return false;
    }
    return true;
}

long uid_of_user(const char* user) {
    if (user == NULL) return -1;
    const struct passwd* entry = getpwnam(user);
    return entry != NULL ? (long)entry->pw_uid : -1;
}

/* The entry lies in getpwnam's static storage, so a later lookup, uid_of_user included, may
   overwrite it. Callers must not free it. */
struct passwd* pam_user_passwd(pam_handle_t* pamh) {
    const void* user = NULL;
    if (pam_get_item(pamh, PAM_USER, &user) != PAM_SUCCESS || user == NULL) return NULL;
    return getpwnam((const char*)user);
}

void log_no_daemon_answer(pam_handle_t* pamh, const char* display, const char* why, const char* otherwise) {
    if (display == NULL) display = "(none)";
    /* An empty reason counts as none, which avoids empty brackets in the line. */
    if (why != NULL && why[0] != '\0') {
        pam_syslog(pamh, LOG_ERR, "the terminal server did not answer for display %s (%s): %s", display, why,
                   otherwise);
    } else {
        pam_syslog(pamh, LOG_ERR, "the terminal server did not answer for display %s: %s", display, otherwise);
    }
}
