/*
 * Watches and reads the screen of one X display. Open must succeed before the other calls; from
 * then on TakeChanges drains the event queue into areas and flags, and Read has the server copy
 * one area into a shared segment sized for the whole screen. TakeChanges replaces that segment
 * when the screen size changes, so a pointer from Read must not be used after such a pass. Cursor,
 * Pointer and Palette ask the server directly.
 */
#include "x_capture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

XCapture::~XCapture() {
    // An Open that failed halfway leaves some handles at zero, hence the separate tests. The
    // connection closes last because the other releases are requests sent over it.
    if (!display_) return;
    DetachShm();
    if (region_) XFixesDestroyRegion(display_, region_);
    if (damage_) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
}

bool XCapture::Fail(const std::string& text) {
    error_ = text;
    return false;
}

// For waiting in poll or select. Events that Xlib has already buffered do not make the descriptor
// readable, so HasQueuedEvents has to be asked before waiting.
int XCapture::ConnectionFd() const { return ConnectionNumber(display_); }

bool XCapture::Open(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return Fail("cannot open display " + display);
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);

    // Each query stores the extension's first event number, to which TakeChanges adds the event's
    // own code. The error bases are not kept.
    int error_base = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display_, &major, &minor, &pixmaps)) return Fail("no MIT-SHM on the display");
    if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) return Fail("no Damage on the display");
    if (!XFixesQueryExtension(display_, &fixes_event_, &error_base)) return Fail("no XFixes on the display");
    if (!XRRQueryExtension(display_, &randr_event_, &error_base)) return Fail("no RandR on the display");
    // Both extensions expect the client to state its version before it uses them, and XFixes has
    // regions only from version 2.
    major = 2;
    minor = 0;
    XFixesQueryVersion(display_, &major, &minor);
    major = 1;
    minor = 1;
    XDamageQueryVersion(display_, &major, &minor);

    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display_, &count);
    // The depth does not tell the storage size: depth 24 usually takes 32 bits a pixel. The
    // server's list links the two.
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth_) format_.bits_per_pixel = static_cast<uint32_t>(formats[i].bits_per_pixel);
    if (formats) XFree(formats);
    format_.depth = static_cast<uint32_t>(depth_);
    format_.msb_first = ImageByteOrder(display_) == MSBFirst;
    format_.red_mask = static_cast<uint32_t>(visual_->red_mask);
    format_.green_mask = static_cast<uint32_t>(visual_->green_mask);
    format_.blue_mask = static_cast<uint32_t>(visual_->blue_mask);
    if (TargetBitsPerPixel(format_) == 0) return Fail("unsupported pixel format of depth " + std::to_string(depth_));

    if (!AttachShm()) return false;
    // NonEmpty sends one event when the damage stops being empty and then stays silent until
    // XDamageSubtract clears it, which TakeChanges does.
    damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
    region_ = XFixesCreateRegion(display_, nullptr, 0);
    XFixesSelectCursorInput(display_, root_, XFixesDisplayCursorNotifyMask);
    XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
    SelectMotion();
    XSync(display_, False);
    return true;
}

void XCapture::SelectMotion() {
    int event_base = 0, error_base = 0, major = 2, minor = 2;
    if (!XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event_base, &error_base) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
        // A zero opcode is what ReportsMotion and TakeChanges read as no motion events, also when
        // the extension exists but refuses the version.
        xi_opcode_ = 0;
        return;
    }
    // Raw motion reaches the root whatever window is under the pointer or
    // holds a grab (XInput 2.1), but not a warp: plain motion on the root
    // catches the warps no window below takes; the caller looks now and
    // then for the rest.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_Motion);
    XIEventMask mask = {XIAllMasterDevices, sizeof(bits), bits};
    XISelectEvents(display_, root_, &mask, 1);
}

bool XCapture::AttachShm() {
    // Room for the whole screen at four bytes a pixel, whatever is read.
    const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return Fail("cannot make the shared image memory");
    shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        shm_.shmaddr = nullptr;
        return Fail("cannot attach the shared image memory");
    }
    shm_.readOnly = False;
    XShmAttach(display_, &shm_);
    // The server has to handle the attach before the id is marked for removal, since some systems
    // refuse to attach a marked segment.
    XSync(display_, False);
    // Gone as soon as both sides detach, whatever ends the bridge.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    shm_attached_ = true;
    return true;
}

// Does nothing when no segment is attached, so it may be called again. The id is already marked
// for removal, so the last detach frees the memory.
void XCapture::DetachShm() {
    if (!shm_attached_) return;
    XShmDetach(display_, &shm_);
    XSync(display_, False);
    shmdt(shm_.shmaddr);
    shm_attached_ = false;
}

bool XCapture::HasQueuedEvents() const { return XEventsQueued(display_, QueuedAlready) > 0; }

XChanges XCapture::TakeChanges() {
    XChanges changes;
    bool damaged = false;
    // XPending flushes requests and reads what has arrived, so XNextEvent is called only when it
    // need not wait.
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damage_event_ + XDamageNotify) {
            damaged = true;
        } else if (event.type == fixes_event_ + XFixesCursorNotify) {
            changes.cursor_shape = true;
            changes.pointer_moved = true;
        } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_ && xi_opcode_ != 0) {
            // Only the fact of motion counts; the place comes from Pointer, so the event's data is
            // not fetched.
            changes.pointer_moved = true;
        } else if (event.type == randr_event_ + RRScreenChangeNotify) {
            // Xlib keeps its own copy of the screen size, and without this call DisplayWidth and
            // DisplayHeight below would still give the old one.
            XRRUpdateConfiguration(&event);
            changes.screen_size = true;
        }
    }
    // Done before the damage, so that areas are clipped to the new size.
    if (changes.screen_size) {
        const int screen = DefaultScreen(display_);
        const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
        // The notification also comes for changes that keep the size; then the segment stays.
        if (width != width_ || height != height_) {
            DetachShm();
            width_ = width;
            height_ = height;
            // With a size of zero Read refuses every area and the clipping below drops all damage.
            if (!AttachShm()) width_ = height_ = 0;
        }
    }
    if (damaged) {
        // Moves all damage into region_ and empties it, which arms the next event. Pixels that
        // change after this are reported again.
        XDamageSubtract(display_, damage_, None, region_);
        int count = 0;
        XRectangle* rects = XFixesFetchRegion(display_, region_, &count);
        for (int i = 0; i < count; ++i) {
            // On a screen 1920 wide, a rectangle at x 1900 with width 50 gives x1 = 1920 and a
            // clipped width of 20.
            const int x0 = std::max<int>(rects[i].x, 0), y0 = std::max<int>(rects[i].y, 0);
            const int x1 = std::min(rects[i].x + rects[i].width, width_);
            const int y1 = std::min(rects[i].y + rects[i].height, height_);
            if (x0 < x1 && y0 < y1) changes.damage.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        if (rects) XFree(rects);
    }
    return changes;
}

// The area must lie wholly on the screen, which also guarantees that it fits the segment. Its rows
// start at the segment's base, not at the area's offset, and follow each other at *stride.
const uint8_t* XCapture::Read(const Area& area, size_t* stride) {
    if (!shm_attached_ || area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
        area.x + area.width > width_ || area.y + area.height > height_)
        return nullptr;
    XImage* image = XShmCreateImage(display_, visual_, depth_, ZPixmap, shm_.shmaddr, &shm_, area.width, area.height);
    if (!image) return nullptr;
    const bool read = XShmGetImage(display_, root_, image, area.x, area.y, AllPlanes);
    *stride = static_cast<size_t>(image->bytes_per_line);
    image->data = nullptr;  // the shared memory is ours, not the image's
    XDestroyImage(image);
    return read ? reinterpret_cast<const uint8_t*>(shm_.shmaddr) : nullptr;
}

CursorPlanes XCapture::Cursor() {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (!cursor) return ConvertCursor(nullptr, 0, 0, 0, 0);
    // XFixes hands 32-bit pixels in longs.
    std::vector<uint32_t> pixels(static_cast<size_t>(cursor->width) * cursor->height);
    // A long takes 8 bytes on 64-bit systems, so the pixels are narrowed one by one; a block copy
    // would mix in the upper halves.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(cursor->pixels[i]);
    CursorPlanes planes = ConvertCursor(pixels.data(), cursor->width, cursor->height, cursor->xhot, cursor->yhot);
    XFree(cursor);
    return planes;
}

bool XCapture::Pointer(int* x, int* y) {
    Window root = 0, child = 0;
    int window_x = 0, window_y = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display_, root_, &root, &child, x, y, &window_x, &window_y, &buttons);
}

// The count must not exceed the colormap's size, or the server answers with an error.
std::vector<uint32_t> XCapture::Palette(int count) {
    std::vector<XColor> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) colours[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(display_, DefaultColormap(display_, DefaultScreen(display_)), colours.data(), count);
    std::vector<uint32_t> entries;
    // X gives 16 bits a channel and the high byte is kept: red 0xFFFF, green 0x8080 and blue 0
    // become 0xFF8000.
    for (const XColor& c : colours)
        entries.push_back(static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 |
                          c.blue >> 8);
    return entries;
}
