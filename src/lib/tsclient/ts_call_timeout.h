/* How long a PAM module, or the small TerminalServer client, waits for the
 * daemon's answer to one call. Log-ins wait on these calls, the host's own
 * too: a daemon that never answers holds each call only this long. */
#pragma once

#define TS_CALL_TIMEOUT_MS 3000
