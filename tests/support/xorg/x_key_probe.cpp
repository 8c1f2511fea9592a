// hv-xkeyprobe: maps a window over the screen, takes the keyboard focus and
// prints "ready", then one line per key event: "KeyPress <code>" or
// "KeyRelease <code>". Ends when the server goes away.
//
// hv-xkeyprobe --bell-percent N: changes the keyboards' bell volume, a
// keyboard control change that leaves the LEDs as they are, and ends.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "key_window.h"

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "hv-xkeyprobe: cannot open the display\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--bell-percent") == 0) {
        XKeyboardControl control{};
        control.bell_percent = std::atoi(argv[2]);
        XChangeKeyboardControl(display, KBBellPercent, &control);
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    map_key_window(display);
    printf("ready\n");
    fflush(stdout);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            printf("%s %u\n", event.type == KeyPress ? "KeyPress" : "KeyRelease", event.xkey.keycode);
            fflush(stdout);
        }
    }
}
