// The client's own X display, kept apart from Qt's headers (Xlib's macros
// clash with them).
#pragma once

#include <cstdint>

struct _XDisplay;

// The display DISPLAY names, its default screen and that screen's root
// window; null when it cannot be opened.
_XDisplay* open_own_display(int* screen, unsigned long* root);
void close_own_display(_XDisplay* display);
// The current refresh rate of `root`'s screen (XRandR); 0 without a display
// or screen information.
uint16_t current_refresh_rate(_XDisplay* display, unsigned long root);
