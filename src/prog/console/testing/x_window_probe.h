// What a screen-view test does on the console's X display, kept apart from
// GoogleTest and Qt (Xlib's macros clash with their names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

struct WindowPixels {
    int depth = 0;
    int bytes_per_pixel = 0;  // 2 at depth 16, 4 at depth 24
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;  // width * bytes_per_pixel bytes a row, no padding
};

class XWindowProbe {
public:
    // Opens `display`; X errors are counted, never fatal.
    explicit XWindowProbe(const std::string& display);
    ~XWindowProbe();
    XWindowProbe(const XWindowProbe&) = delete;
    XWindowProbe& operator=(const XWindowProbe&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // Top-level windows whose WM_NAME is `name`.
    std::vector<unsigned long> WindowsNamed(const std::string& name);
    // The window's pixels; empty rows when it cannot be read.
    WindowPixels Grab(unsigned long window);
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    void SendDelete(unsigned long window);

private:
    _XDisplay* display_ = nullptr;
};
