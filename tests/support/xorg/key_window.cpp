/*
 * Creates the window, selects its events, maps it, waits for the map event and only then takes the
 * focus.
 */
#include "key_window.h"

Window map_key_window(Display* display) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                              DisplayHeight(display, screen), 0, 0, 0);
    // StructureNotifyMask brings the MapNotify that the loop below waits for; without it the loop
    // would not end.
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(display, window);
    // The focus can go only to a viewable window.
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return window;
}
