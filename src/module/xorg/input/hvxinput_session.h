/* The session option of the session input drivers. */
#ifndef HVXINPUT_SESSION_H
#define HVXINPUT_SESSION_H

#include <stdbool.h>

#define HVXINPUT_SESSION_SIZE 64

#ifdef __cplusplus
extern "C" {
#endif

/* The session text names paths that root removes and makes anew: decimal
 * digits only, at most HVXINPUT_SESSION_SIZE - 1 of them. */
bool hvxinput_valid_session(const char* text);

#ifdef __cplusplus
}
#endif

#endif
