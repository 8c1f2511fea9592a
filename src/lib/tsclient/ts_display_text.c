/*
 * Completes a display text with ".0" where needed, and copies it only after checking that the
 * result and its terminator fit.
 */
#include <string.h>

#include "ts_client.h"

bool ts_display_text(const char* display, char* out, size_t out_size) {
    if (out != NULL && out_size > 0) out[0] = '\0';
    if (display == NULL || out == NULL) return false;
    const char* last_colon = strrchr(display, ':');
    /* Dots before the last colon don't count: "a.b:5" becomes "a.b:5.0". */
    const char* dot = strchr(last_colon != NULL ? last_colon : display, '.');
    const char* suffix = dot != NULL ? "" : ".0";
    if (strlen(display) + strlen(suffix) + 1 > out_size) return false;
    strcpy(out, display);
    strcat(out, suffix);
    return true;
}
