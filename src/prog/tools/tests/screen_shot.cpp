/*
 * Fetches the pixels of a display's root window through Xlib and lets Qt encode them as a PNG,
 * returning false if no usable image could be fetched or saved.
 */
#include "screen_shot.h"

// Qt before Xlib, whose macros (Bool, Status) break Qt's headers.
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool save_screen_png(const std::string& display_name, const std::string& path) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* shot = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    bool saved = false;
    if (shot && shot->bits_per_pixel == 32) {
        // QImage only wraps the pixels here and does not copy them, so it has to be used before
        // XDestroyImage frees them.
        const QImage image(reinterpret_cast<const uchar*>(shot->data), shot->width, shot->height, shot->bytes_per_line,
                           QImage::Format_RGB32);
        saved = image.save(QString::fromStdString(path), "PNG");
    }
    if (shot) XDestroyImage(shot);
    XCloseDisplay(display);
    return saved;
}
