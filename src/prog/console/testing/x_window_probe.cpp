/*
 * Finds, reads and closes X windows for a test over a display connection of its own. The
 * constructor connects, and later calls check that connection first, so without a display the
 * lookups return empty and no message is sent. WindowsNamed yields the ids that Grab and
 * SendDelete take.
 */
#include "x_window_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

// Xlib's default handler exits the process on a protocol error, such as one for a window that has
// just closed.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XWindowProbe::XWindowProbe(const std::string& display) {
    XSetErrorHandler(IgnoreError);
    display_ = XOpenDisplay(display.c_str());
}

XWindowProbe::~XWindowProbe() {
    if (display_) XCloseDisplay(display_);
}

std::vector<unsigned long> XWindowProbe::WindowsNamed(const std::string& name) {
    std::vector<unsigned long> found;
    if (!display_) return found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* window_name = nullptr;
        if (XFetchName(display_, children[i], &window_name) && window_name) {
            if (name == window_name) found.push_back(children[i]);
            XFree(window_name);
        }
    }
    if (children) XFree(children);
    return found;
}

WindowPixels XWindowProbe::Grab(unsigned long window) {
    WindowPixels pixels;
    XWindowAttributes attributes{};
    // XGetImage fails with a BadMatch error on a window that is not viewable, so such a window
    // yields empty rows.
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
        return pixels;
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.depth = attributes.depth;
    pixels.bytes_per_pixel = image->bits_per_pixel / 8;
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    // Image rows may be padded, so each is copied alone: 3 pixels of 2 bytes fill 6 bytes, while a
    // row padded to 32 bits takes 8.
    const size_t row_bytes = size_t{pixels.width} * pixels.bytes_per_pixel;
    pixels.rows.resize(row_bytes * pixels.height);
    for (uint32_t row = 0; row < pixels.height; ++row)
        memcpy(pixels.rows.data() + row * row_bytes, image->data + size_t{row} * image->bytes_per_line, row_bytes);
    XDestroyImage(image);
    return pixels;
}

void XWindowProbe::SendDelete(unsigned long window) {
    if (!display_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window; the flush sends
    // it now, as no reply is awaited.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}
