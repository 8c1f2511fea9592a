/*
 * Reads the rate over a connection of its own, freeing the screen configuration before that
 * connection closes; a display without a configuration gives none, like one that cannot be opened.
 */
#include "x_rate_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

std::optional<int> read_refresh_rate(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return std::nullopt;
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, DefaultRootWindow(display));
    std::optional<int> rate;
    if (config != nullptr) {
        rate = XRRConfigCurrentRate(config);
        XRRFreeScreenConfigInfo(config);
    }
    XCloseDisplay(display);
    return rate;
}
