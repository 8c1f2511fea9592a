// hv-xpointerprobe: maps a window over the screen that takes the button
// events and prints "ready", then one line per button event:
// "ButtonPress <button> <x> <y>" or "ButtonRelease <button> <x> <y>" (root
// coordinates). Ends when the server goes away.
//
// hv-xpointerprobe --query: prints "<x> <y>", the pointer's position, and ends.
// hv-xpointerprobe --labels NAME: prints "button <label>" for each button and
// "axis <label>" for each axis of the XInput device NAME, and ends.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstring>

namespace {

void print_atom(Display* display, const char* kind, Atom atom) {
    char* name = atom ? XGetAtomName(display, atom) : nullptr;
    printf("%s %s\n", kind, name ? name : "None");
    if (name) XFree(name);
}

int print_labels(Display* display, const char* device_name) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(devices[i].name, device_name) != 0) continue;
        found = true;
        for (int c = 0; c < devices[i].num_classes; ++c) {
            const XIAnyClassInfo* any = devices[i].classes[c];
            if (any->type == XIButtonClass) {
                const auto* buttons = reinterpret_cast<const XIButtonClassInfo*>(any);
                for (int b = 0; b < buttons->num_buttons; ++b) print_atom(display, "button", buttons->labels[b]);
            } else if (any->type == XIValuatorClass) {
                print_atom(display, "axis", reinterpret_cast<const XIValuatorClassInfo*>(any)->label);
            }
        }
    }
    XIFreeDeviceInfo(devices);
    return found ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "hv-xpointerprobe: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    if (argc == 2 && std::strcmp(argv[1], "--query") == 0) {
        Window root_back = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int window_x = 0;
        int window_y = 0;
        unsigned mask = 0;
        XQueryPointer(display, root, &root_back, &child, &x, &y, &window_x, &window_y, &mask);
        printf("%d %d\n", x, y);
        XCloseDisplay(display);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--labels") == 0) {
        const int status = print_labels(display, argv[2]);
        XCloseDisplay(display);
        return status;
    }

    const Window window = XCreateSimpleWindow(display, root, 0, 0, DisplayWidth(display, screen),
                                              DisplayHeight(display, screen), 0, 0, 0);
    XSelectInput(display, window, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapRaised(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    printf("ready\n");
    fflush(stdout);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            printf("%s %u %d %d\n", event.type == ButtonPress ? "ButtonPress" : "ButtonRelease", event.xbutton.button,
                   event.xbutton.x_root, event.xbutton.y_root);
            fflush(stdout);
        }
    }
}
