// Runs inside the test sandbox as an X client of a bridged display and as
// the reader of the station's segment, and checks one behaviour per command:
//   bridge_probe STATION DISPLAY fill     rectangles reach the frame buffer
//   bridge_probe STATION DISPLAY cursor   the cursor's shape and place follow
//   bridge_probe STATION DISPLAY resize W H   a new screen size reaches the mode
//   bridge_probe STATION - remove         the owner removes the segment
//   bridge_probe STATION - exists         exit 0 while the segment is there
// Exit 0 when the behaviour was seen within the time bound; else 1 with the
// reason on standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cursor_convert.h"
#include "kdrv/vdev.h"
#include "kdrv/vdev_ring.h"

namespace {

using namespace std::chrono_literals;

// Polls every 20 ms on the steady clock, so a change of the wall clock cannot stretch or cut the
// bound. The condition runs many times; one that consumes state, such as the cursor events, has to
// gather its results outside the lambda.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = 30s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

// Returns 1 so that a check can end with "return Fail(...)" and main can pass the value on as the
// exit status.
int Fail(const std::string& text) {
    fprintf(stderr, "bridge_probe: %s\n", text.c_str());
    return 1;
}

// Owns the device handle; base and record point into its mapping and must not be used after the
// destructor has run. Hand it on by reference, since a copy would release the same handle a second
// time.
struct Segment {
    VirtualDevice* dev = nullptr;
    uint8_t* base = nullptr;
    VdevRecord* record = nullptr;
    ~Segment() { vdev_free(dev); }
    // False when there is no mapping or no record in it. The other methods dereference record
    // without a check, so they may be called only after this returned true.
    bool Open(uint32_t station) {
        dev = vdev_open(station);
        base = static_cast<uint8_t*>(vdev_map(dev));
        record = base ? vdev_record_at(base, vdev_get_mapped_size(dev)) : nullptr;
        return record != nullptr;
    }
    // The record's offsets count 32-bit words, hence the factor 4 to get bytes.
    uint8_t* Frame() const { return base + record->fb_offset * 4; }
    uint8_t* Cells() const { return base + record->cell_map_offset * 4; }
    // Acquire order keeps reads that follow in the program from being done ahead of this load.
    uint32_t Counter() const { return __atomic_load_n(&record->change_counter, __ATOMIC_ACQUIRE); }
    // A cell is 8 pixels wide and a partial one at the right edge counts: 1024 pixels give 128
    // columns, 1025 give 129.
    uint32_t Columns() const { return (record->width + 7) / 8; }
};

// The screen as the frame buffer holds it: B, G, R at 24 bits, else as is.
std::vector<uint8_t> ScreenInSegmentLayout(Display* display, uint32_t bits, uint32_t pitch, int width, int height) {
    const int screen = DefaultScreen(display);
    // The area asked for must lie within the root window, or the server answers with an error
    // instead of an image.
    XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
    // Bytes between the end of a row's pixels and the pitch stay zero; FrameEquals leaves them out
    // of the comparison.
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* p = out.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * (bits / 8);
            // Lowest byte first, whatever the image's own byte order, as XGetPixel has already
            // resolved that. At 24 bits the pixel 0x123456 becomes 56, 34, 12; at 16 bits 0xF800
            // becomes 00, F8.
            for (uint32_t b = 0; b < bits / 8; ++b) p[b] = static_cast<uint8_t>(pixel >> (8 * b));
        }
    XDestroyImage(image);
    return out;
}

// Takes size and depth from the record at the time of the call, so expected must have been built
// with the same pitch and at least as many rows. The row number is written only on a difference;
// callers start it at 0.
bool FrameEquals(const Segment& segment, const std::vector<uint8_t>& expected, size_t* first_difference) {
    const uint32_t pitch = vdev_frame_pitch(segment.record->width, segment.record->bits_per_pixel);
    const size_t row_bytes = static_cast<size_t>(segment.record->width) * (segment.record->bits_per_pixel / 8);
    for (uint32_t y = 0; y < segment.record->height; ++y) {
        const size_t row = static_cast<size_t>(y) * pitch;
        if (memcmp(segment.Frame() + row, expected.data() + row, row_bytes) != 0) {
            *first_difference = y;
            return false;
        }
    }
    return true;
}

// The bridge has copied the screen once it set up the cursor fields.
bool WaitForBridge(const Segment& segment) {
    return WaitFor(
        [&] { return (__atomic_load_n(&segment.record->flags, __ATOMIC_ACQUIRE) & VDEV_FLAG_CURSOR_VALID); });
}

// Draws three rectangles and checks pixels, change counter, palette and cell marks in turn. The
// marks and the counter are reset or read before drawing, so that whatever shows up afterwards
// comes from these rectangles.
int Fill(Display* display, Segment& segment) {
    if (!WaitForBridge(segment)) return Fail("the bridge never wrote the cursor fields");
    std::this_thread::sleep_for(300ms);  // let the first full copy settle
    const uint32_t columns = segment.Columns(), rows = (segment.record->height + 7) / 8;
    // Must come after the wait above: marks left by the first full copy would otherwise be
    // reported as untouched cells that are marked.
    memset(segment.Cells(), 0, static_cast<size_t>(columns) * rows);
    const uint32_t before = segment.Counter();
    for (uint32_t& word : segment.record->palette_changed) __atomic_store_n(&word, 0u, __ATOMIC_RELEASE);
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(segment.base + segment.record->palette_offset * 4);
    // A snapshot, because palette itself points into the live segment and changes as the bridge
    // writes.
    const std::vector<uint32_t> palette_before(palette, palette + 256);

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    GC gc = XCreateGC(display, root, 0, nullptr);
    struct Fill {
        int x, y, width, height;
        unsigned short red, green, blue;
    } fills[] = {
        {10, 20, 100, 50, 0xFFFF, 0, 0},
        {203, 101, 13, 9, 0x1234, 0xABCD, 0x5678},
        {0, 0, 1, 1, 0, 0, 0xFFFF},
    };
    std::vector<XColor> allocated;
    for (const auto& f : fills) {
        XColor colour = {};
        colour.red = f.red;
        colour.green = f.green;
        colour.blue = f.blue;
        // The server writes back the pixel value and the colour it really allocated, which may
        // differ from the one asked for. The palette check below therefore uses the stored result
        // and not the table.
        XAllocColor(display, DefaultColormap(display, screen), &colour);
        allocated.push_back(colour);
        XSetForeground(display, gc, colour.pixel);
        XFillRectangle(display, root, gc, f.x, f.y, f.width, f.height);
    }
    XFreeGC(display, gc);
    // Waits until the server has processed the drawing, so the image fetched next contains all
    // three rectangles.
    XSync(display, False);
    const std::vector<uint8_t> expected =
        ScreenInSegmentLayout(display, segment.record->bits_per_pixel,
                              vdev_frame_pitch(segment.record->width, segment.record->bits_per_pixel),
                              DisplayWidth(display, screen), DisplayHeight(display, screen));
    size_t row = 0;
    // The expected image is fetched once and stays fixed while the bridge catches up; row ends up
    // with the first differing row of the last try.
    if (!WaitFor([&] { return FrameEquals(segment, expected, &row); }))
        return Fail("frame buffer differs from XGetImage at row " + std::to_string(row));
    if (segment.Counter() == before) return Fail("the change counter did not move");
    if (segment.record->bits_per_pixel == 8) {
        // Allocated colours reach the palette, with change bits where the
        // entry held another colour before.
        for (const XColor& c : allocated) {
            // X colours have 16 bits per channel and the palette entry 8, so the upper byte of
            // each is kept: 0x1234, 0xABCD, 0x5678 give 0x12AB56.
            const uint32_t want =
                static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 | c.blue >> 8;
            // One bit per palette entry, 32 to a word: entry 37 is bit 5 of word 1.
            const bool changed = segment.record->palette_changed[c.pixel / 32] & (1u << (c.pixel % 32));
            // A missing change bit is accepted only if the entry held the wanted colour before
            // drawing, as then nothing had to change.
            if (palette[c.pixel] != want || (!changed && palette_before[c.pixel] != want))
                return Fail("palette entry " + std::to_string(c.pixel) + " is " + std::to_string(palette[c.pixel]) +
                            (changed ? "" : ", not marked changed"));
        }
    }
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            // A cell counts as touched if a rectangle covers even one of its pixels. The second
            // one spans x 203 to 215 and y 101 to 109, which is columns 25 to 26 and rows 12 to
            // 13. Both directions are checked, so marking the whole screen fails too.
            bool touched = false;
            for (const auto& f : fills)
                touched |= c >= static_cast<uint32_t>(f.x) / 8 && c <= static_cast<uint32_t>(f.x + f.width - 1) / 8 &&
                           r >= static_cast<uint32_t>(f.y) / 8 && r <= static_cast<uint32_t>(f.y + f.height - 1) / 8;
            const uint8_t mark = segment.Cells()[r * columns + c];
            if (touched && mark == 0) return Fail("cell " + std::to_string(c) + "," + std::to_string(r) + " unmarked");
            if (!touched && mark != 0)
                return Fail("untouched cell " + std::to_string(c) + "," + std::to_string(r) + " marked");
        }
    return 0;
}

// First checks shape, hot spot and place after defining a cursor, then sends the pointer along
// four moves and checks that the place follows. The hot spot stays the same throughout, so later
// positions are computed from it.
int FollowCursor(Display* display, Segment& segment) {
    if (!WaitForBridge(segment)) return Fail("the bridge never wrote the cursor fields");
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // An 8 x 8 cursor: the top half's shape opaque, white on the left.
    static const unsigned char source_bits[] = {0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};
    // Zero bits in the mask make the lower four rows transparent; where it is set, a source bit
    // picks white and a clear one black.
    static const unsigned char mask_bits[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    Pixmap source = XCreateBitmapFromData(display, root, reinterpret_cast<const char*>(source_bits), 8, 8);
    Pixmap mask = XCreateBitmapFromData(display, root, reinterpret_cast<const char*>(mask_bits), 8, 8);
    XColor white = {}, black = {};
    white.red = white.green = white.blue = 0xFFFF;
    const int hot_x = 3, hot_y = 2;
    ::Cursor cursor = XCreatePixmapCursor(display, source, mask, &white, &black, hot_x, hot_y);
    // Reads and clears in one step, so an event set by the bridge at the same moment is not lost.
    // Done before the cursor is defined, to drop events from earlier.
    __atomic_exchange_n(&segment.record->cursor_events, 0u, __ATOMIC_ACQ_REL);
    XDefineCursor(display, root, cursor);
    XWarpPointer(display, None, root, 0, 0, 0, 0, 200, 150);
    XSync(display, False);

    // Bitmap data is least significant bit first: columns 0-3 are white.
    uint8_t image[VDEV_CURSOR_PLANE_BYTES] = {}, and_mask[VDEV_CURSOR_PLANE_BYTES];
    // A set mask bit lets the screen show through, so everything outside the cursor's upper half
    // stays at ones.
    memset(and_mask, 0xFF, sizeof and_mask);
    for (int row = 0; row < 4; ++row) {
        // A plane row is 32 pixels in 4 bytes, with the leftmost pixel in the highest bit. The
        // source byte 0x0F, whose low bits are the left columns, therefore turns into 0xF0.
        image[row * 4] = 0xF0;
        and_mask[row * 4] = 0x00;
    }
    const uint8_t* seg_image = segment.base + segment.record->cursor_offset * 4;
    const uint8_t* seg_mask = segment.base + segment.record->mask_offset * 4;
    uint32_t events = 0;
    const bool seen = WaitFor([&] {
        // Each exchange empties the field, so bits are gathered over all polls; shape and position
        // may be told at different times. The record holds the cursor's top left corner: pointer
        // 200,150 less hot spot 3,2 is 197,148.
        events |= __atomic_exchange_n(&segment.record->cursor_events, 0u, __ATOMIC_ACQ_REL);
        return memcmp(seg_image, image, sizeof image) == 0 && memcmp(seg_mask, and_mask, sizeof and_mask) == 0 &&
               segment.record->hot_x == hot_x && segment.record->hot_y == hot_y &&
               segment.record->cursor_x == 200 - hot_x && segment.record->cursor_y == 150 - hot_y;
    });
    if (!seen)
        return Fail("cursor not followed: hot " + std::to_string(segment.record->hot_x) + "," +
                    std::to_string(segment.record->hot_y) + " at " + std::to_string(segment.record->cursor_x) + "," +
                    std::to_string(segment.record->cursor_y) + ", mask row 0 " + std::to_string(seg_mask[0]) +
                    ", image row 0 " + std::to_string(seg_image[0]));
    if (!(events & VDEV_CURSOR_SHAPE_CHANGED) || !(events & VDEV_CURSOR_SHOWN_MASK))
        return Fail("shape change not told: events " + std::to_string(events));

    // Moves alone, each its own way to the bridge: the moved bit and the new
    // place. A window that takes pointer motion keeps motion events from the
    // root; a device's motion still reaches it raw, a warp not at all.
    Window window = XCreateSimpleWindow(display, root, 0, 0, 400, 300, 0, 0, 0);
    XSelectInput(display, window, PointerMotionMask | StructureNotifyMask);
    XMapWindow(display, window);
    // Blocks until the window is mapped. Without this, a move meant for the window could still
    // land on the root and test the wrong path.
    for (XEvent event; XWindowEvent(display, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }
    // The window covers x 0 to 399 and y 0 to 299, so 100,80 and 250,120 fall inside it, while
    // 20,330 and 600,500 lie on the root.
    const struct {
        const char* what;
        int x, y;
        bool device;  // XTest motion, else a warp
    } moves[] = {
        {"warp over the root window", 20, 330, false},
        {"warp over a window that takes motion", 100, 80, false},
        {"device motion over a window that takes motion", 250, 120, true},
        {"device motion over the root window", 600, 500, true},
    };
    for (const auto& move : moves) {
        __atomic_exchange_n(&segment.record->cursor_events, 0u, __ATOMIC_ACQ_REL);
        if (move.device) {
            XTestFakeMotionEvent(display, screen, move.x, move.y, CurrentTime);
        } else {
            XWarpPointer(display, None, root, 0, 0, 0, 0, move.x, move.y);
        }
        XSync(display, False);
        events = 0;
        if (!WaitFor([&] {
                events |= __atomic_exchange_n(&segment.record->cursor_events, 0u, __ATOMIC_ACQ_REL);
                // The bit and the place are both required. Neighbouring moves differ in position,
                // so the place left by the previous one cannot pass.
                return (events & VDEV_CURSOR_MOVED) && segment.record->cursor_x == move.x - hot_x &&
                       segment.record->cursor_y == move.y - hot_y;
            }))
            return Fail(std::string("pointer not followed after a ") + move.what);
    }
    XDestroyWindow(display, window);
    return 0;
}

// Changes the screen size, then checks in order the mode fields, the command ring and the picture.
// The fields have to come first, because FrameEquals derives its pitch from them.
int Resize(Display* display, Segment& segment, int width, int height) {
    if (!WaitForBridge(segment)) return Fail("the bridge never wrote the cursor fields");
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
    XRRGetScreenSizeRange(display, root, &min_width, &min_height, &max_width, &max_height);
    if (width < min_width || width > max_width || height < min_height || height > max_height)
        return Fail("the server offers sizes from " + std::to_string(min_width) + "x" + std::to_string(min_height) +
                    " to " + std::to_string(max_width) + "x" + std::to_string(max_height));
    // Keep the physical size's ratio to pixels.
    const int mm_width = DisplayWidthMM(display, screen) * width / DisplayWidth(display, screen);
    // Multiplying before dividing keeps the integer result useful: 203 mm at 768 rows becomes 203
    // * 600 / 768 = 158 for 600 rows, while 600 / 768 alone would be 0.
    const int mm_height = DisplayHeightMM(display, screen) * height / DisplayHeight(display, screen);
    // A screen may shrink only below no active CRTC: switch them off first,
    // as a screen-size change with the output left dark.
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    // No mode and no outputs switches a CRTC off. If the server returned no resources, the loop is
    // skipped.
    for (int i = 0; resources && i < resources->ncrtc; ++i)
        XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    if (resources) XRRFreeScreenResources(resources);
    XRRSetScreenSize(display, root, width, height, mm_width, mm_height);
    XSync(display, False);
    if (!WaitFor([&] {
            return segment.record->width == static_cast<uint32_t>(width) &&
                   segment.record->height == static_cast<uint32_t>(height);
        }))
        return Fail("mode fields stay " + std::to_string(segment.record->width) + "x" +
                    std::to_string(segment.record->height));
    uint32_t payload[8] = {};
    uint32_t length = 0;
    // The ring is read once, so an entry of another kind found there fails the check. The payload
    // is looked at only when the take succeeded.
    if (vdev_ring_take(segment.base, vdev_get_mapped_size(segment.dev), 1, payload, sizeof payload, &length) !=
            VDEV_RING_DONE ||
        payload[0] != VDEV_CMD_MODE)
        return Fail("no mode entry in the command ring");
    // The whole screen again, at the new pitch.
    const std::vector<uint8_t> expected =
        ScreenInSegmentLayout(display, segment.record->bits_per_pixel,
                              vdev_frame_pitch(width, segment.record->bits_per_pixel), width, height);
    size_t row = 0;
    if (!WaitFor([&] { return FrameEquals(segment, expected, &row); }))
        return Fail("frame buffer after the size change differs at row " + std::to_string(row));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Fail("usage: bridge_probe STATION DISPLAY COMMAND [ARGS]");
    const uint32_t station = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    const std::string command = argv[3];
    // Size 0 and no flags make this a pure lookup by key, which never creates a segment. This
    // command and the next are handled before a display is opened, as their display argument is
    // just "-".
    if (command == "exists") return shmget(station, 0, 0) >= 0 ? 0 : 1;
    if (command == "remove") {
        const int id = shmget(station, 0, 0);
        // Removal takes the segment from lookup by key at once on Linux; its memory lasts until
        // the last process has detached.
        return id >= 0 && shmctl(id, IPC_RMID, nullptr) == 0 ? 0 : Fail("cannot remove the segment");
    }
    Segment segment;
    if (!segment.Open(station)) return Fail("no segment for the station");
    Display* display = XOpenDisplay(argv[2]);
    if (!display) return Fail(std::string("cannot open ") + argv[2]);
    int status = 1;
    if (command == "fill")
        status = Fill(display, segment);
    else if (command == "cursor")
        status = FollowCursor(display, segment);
    else if (command == "resize" && argc == 6)
        status = Resize(display, segment, atoi(argv[4]), atoi(argv[5]));
    else
        status = Fail("unknown command " + command);
    // The connection is closed here, while the segment is released by its destructor on return,
    // also on the early returns above.
    XCloseDisplay(display);
    return status;
}
