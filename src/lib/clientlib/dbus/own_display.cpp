/*
 * Connects to the X server and asks it for a screen's refresh rate. The caller owns the display
 * from open_own_display until it passes it to close_own_display; that function and
 * current_refresh_rate both accept the null of a failed open.
 */
#include "own_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

_XDisplay* open_own_display(int* screen, unsigned long* root) {
    Display* display = XOpenDisplay(nullptr);
    // On failure the two out-arguments stay as they were.
    if (display != nullptr) {
        *screen = DefaultScreen(display);
        *root = RootWindow(display, *screen);
    }
    return display;
}

void close_own_display(_XDisplay* display) {
    if (display != nullptr) XCloseDisplay(display);
}

uint16_t current_refresh_rate(_XDisplay* display, unsigned long root) {
    if (display == nullptr) return 0;
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (config == nullptr) return 0;
    const short rate = XRRConfigCurrentRate(config);
    XRRFreeScreenConfigInfo(config);
    return rate > 0 ? static_cast<uint16_t>(rate) : 0;
}
