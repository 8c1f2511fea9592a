// The X side of the bridge: one connection to the session's display that
// reports changed areas (Damage), reads pixels through shared memory
// (MIT-SHM), follows the cursor's shape (XFixes), the pointer's motion
// (XInput 2) and the screen size (RandR).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cursor_convert.h"
#include "pixel_convert.h"

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What one pass over the connection's events found.
struct XChanges {
    std::vector<Area> damage;  // clipped to the screen
    bool cursor_shape = false;
    bool screen_size = false;
    bool pointer_moved = false;  // a device moved it, or the shape changed with it
};

class XCapture {
public:
    XCapture() = default;
    ~XCapture();
    XCapture(const XCapture&) = delete;
    XCapture& operator=(const XCapture&) = delete;

    // Connects and checks the four extensions and the pixel format; false
    // with Error() telling why.
    bool Open(const std::string& display);
    const std::string& Error() const { return error_; }
    int ConnectionFd() const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    const SourceFormat& Format() const { return format_; }

    // Events already read from the connection but not yet taken.
    bool HasQueuedEvents() const;
    // Takes every event that has arrived, without blocking.
    XChanges TakeChanges();
    // Reads an area of the screen; the pixels stay valid until the next read.
    // Null when the area could not be read.
    const uint8_t* Read(const Area& area, size_t* stride);
    CursorPlanes Cursor();
    // False when the display has no XInput 2: then no motion is reported and
    // the pointer has to be looked at.
    bool ReportsMotion() const { return xi_opcode_ != 0; }
    // The pointer's place; false when the pointer is on no screen of ours.
    bool Pointer(int* x, int* y);
    // Colormap entries 0..count-1 as 0xRRGGBB (8-bit screens).
    std::vector<uint32_t> Palette(int count);

private:
    bool Fail(const std::string& text);
    bool AttachShm();
    void DetachShm();
    void SelectMotion();

    Display* display_ = nullptr;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    int width_ = 0;
    int height_ = 0;
    SourceFormat format_;
    Damage damage_ = 0;
    XID region_ = 0;
    int damage_event_ = 0;
    int fixes_event_ = 0;
    int randr_event_ = 0;
    int xi_opcode_ = 0;
    XShmSegmentInfo shm_{};
    bool shm_attached_ = false;
    std::string error_;
};
