/* A small client of the daemon's com.Halvermoot.TerminalServer on the
 * system bus: plain functions, one call each, nothing kept between calls;
 * each call waits TS_CALL_TIMEOUT_MS (ts_call_timeout.h) at most for the
 * daemon. A session id of 0 means the display belongs to no terminal
 * session (or the daemon could not be asked). */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room ts_display_text needs for a display text of `length` characters. */
#define TS_DISPLAY_TEXT_SIZE(length) ((length) + 3)

/* The display text as GetSessionId is sent it: unchanged when a '.' stands
 * after its last ':', else with ".0" appended. False when the text is
 * absent or `out_size` is short. */
bool ts_display_text(const char* display, char* out, size_t out_size);

uint32_t ts_get_session_id(const char* display);
/* Of DISPLAY; 0 without a call when it is unset. */
uint32_t ts_current_session_id(void);
/* The session's automatic log-in user ("" for none), or NULL on a failure;
 * the caller frees it with free(). */
char* ts_is_autologin(uint32_t session_id);

/* How a question to the daemon ended. */
typedef enum {
    TS_OK = 0,    /* the daemon's answer, or nothing to ask (no display) */
    TS_NO_DAEMON, /* no system bus, or nobody owns the daemon's name on it */
    TS_FAILED,    /* the daemon answered with an error, or not in time */
} ts_outcome;

/* ts_get_session_id that tells "no daemon" from "the daemon failed": *id
 * holds the answer on TS_OK and 0 otherwise. Failures are reported as
 * ts_get_session_id reports them. */
ts_outcome ts_query_session_id(const char* display, uint32_t* id);
/* Of DISPLAY; TS_OK with 0 and no call when it is unset. */
ts_outcome ts_query_current_session_id(uint32_t* id);

/* Sent without waiting for an answer; they return once the call has left. */
void ts_set_session_user(uint32_t session_id, const char* user);
void ts_disconnect(uint32_t session_id);
void ts_logout(uint32_t session_id);

#ifdef __cplusplus
}
#endif
