/*
 * Accepts a session text of 1 to 63 ASCII digits, so null and empty text fail.
 */
#include "hvxinput_session.h"

#include <string.h>

bool hvxinput_valid_session(const char* text) {
    const size_t length = text ? strlen(text) : 0;
    if (length == 0 || length >= HVXINPUT_SESSION_SIZE) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}
