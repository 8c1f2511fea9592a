/* Small routines every PAM module of the system shares. They keep no state. */
#pragma once

#include <pwd.h>
#include <security/pam_modules.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room normalize_display needs for a display text of `length` characters:
 * "0" becomes ":0.0", four bytes with the terminator. */
#define NORMALIZED_DISPLAY_SIZE(length) ((length) + 4)

/* Writes the display text as ":<display>.<screen>" into `out` (a host part
 * in front of the first ':' is dropped, ".0" added when there is no '.').
 * False, with `out` empty, when the text is absent or `out_size` is short. */
bool normalize_display(const char* display, char* out, size_t out_size);

/* True when the name is exactly the display manager's greeter account. */
bool is_greeter_user(const char* user);

/* True when the path exists and is a folder (links followed). */
bool is_directory(const char* path);

/* Gives the calling process a mount namespace of its own whose mounts the
 * host does not see, while host mounts still reach it. Logs each failure
 * through pam_syslog. Note: the first step marks the caller's whole mount
 * tree shared. */
bool make_private_mounts(pam_handle_t* pamh);

/* The user's id, -1 when the name is unknown. Signed, so that a caller's
 * check against 1000 never lets an unknown user pass. */
long uid_of_user(const char* user);

/* The password-database entry of PAM_USER, or NULL. */
struct passwd* pam_user_passwd(pam_handle_t* pamh);

/* The one log line of a module whose question the daemon failed or did not
 * answer in time: "the terminal server did not answer for display
 * <display> (<why>): <otherwise>", `otherwise` saying what the module does
 * instead. `display` and `why` may be NULL. */
void log_no_daemon_answer(pam_handle_t* pamh, const char* display, const char* why, const char* otherwise);

#ifdef __cplusplus
}
#endif
