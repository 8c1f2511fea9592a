// An X client of a device's session, run inside the sandbox with DISPLAY and
// XAUTHORITY set:
//   session_x_probe draw                    draws a fixed picture over the screen
//   session_x_probe compare PNG             exit 0 when the PNG (a decoded
//                                           device frame) equals the screen
//   session_x_probe keys KEYCODE READY      takes the keyboard focus, creates
//                                           READY, waits for KEYCODE pressed
// Exit 0 on success; else 1 with the reason on standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "png_picture.h"
#include "x_pixels.h"

namespace {

// Returns the exit status, so that callers can report and leave in one statement. Standard output
// is kept for the key presses that Keys prints.
int Fail(const std::string& text) {
    fprintf(stderr, "session_x_probe: %s\n", text.c_str());
    return 1;
}

// Rectangles of plain colours, a row of text and a block of noise: a few
// colours for the palette coders, busy cells for the raw ones.
void Draw(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    // Colours are written as 0xRRGGBB and turned into the pixel layout of the screen's visual,
    // which need not have 8 bits per channel.
    const auto colour = [&](uint32_t rgb) { return x_pixels::PixelOf(visual, rgb); };
    GC gc = XCreateGC(display, root, 0, nullptr);
    const unsigned long colours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0xFFFF00};
    // Integer division: a width of 1024 gives stripes of 146 pixels, the last one from 876 up to
    // 1022.
    const int stripe = width / 7;
    for (int i = 0; i < 7; ++i) {
        XSetForeground(display, gc, colour(colours[i]));
        XFillRectangle(display, root, gc, i * stripe, 0, unsigned(stripe), unsigned(height / 2));
    }
    // The white ground of the lower half comes before the text and the noise, which it would
    // otherwise cover.
    XSetForeground(display, gc, colour(0xFFFFFF));
    XFillRectangle(display, root, gc, 0, height / 2, unsigned(width), unsigned(height / 2));
    XSetForeground(display, gc, colour(0x000000));
    const std::string text = "Halvermoot end to end";
    XDrawString(display, root, gc, 20, height / 2 + 30, text.c_str(), int(text.size()));
    // A fixed seed gives the same noise in every run; the unsigned arithmetic wraps around by
    // definition.
    uint32_t seed = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            seed = seed * 1103515245 + 12345;
            // The lowest 8 bits are dropped because they repeat quickly in a generator of this
            // kind; the 24 bits above them make the colour.
            XSetForeground(display, gc, colour((seed >> 8) & 0xFFFFFF));
            XDrawPoint(display, root, gc, width / 2 + x, height / 2 + 60 + y);
        }
    }
    XFreeGC(display, gc);
    // Waits until the server has carried out the drawing, so the picture is on the screen once the
    // probe ends.
    XSync(display, False);
}

int Compare(Display* display, const std::string& path) {
    PngPicture frame;
    if (!ReadPngPicture(path, &frame)) return Fail("cannot read " + path);
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const unsigned width = unsigned(DisplayWidth(display, screen)), height = unsigned(DisplayHeight(display, screen));
    // Equal sizes are also what keeps the index into the frame's bytes below within range.
    if (frame.width != width || frame.height != height) {
        return Fail("frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", screen " +
                    std::to_string(width) + "x" + std::to_string(height));
    }
    XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return Fail("cannot read the screen");
    int result = 0;
    for (unsigned y = 0; y < height && result == 0; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The comparison is exact, so the screen's pixel is first converted to 8 bits per
            // channel, the form in which the PNG was read.
            const uint32_t rgb = x_pixels::FrameRgbOf(visual, XGetPixel(image, int(x), int(y)));
            const uint8_t screen_rgb[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
            // Three bytes per pixel, row after row: at width 1024, pixel 10,2 starts at (2 * 1024
            // + 10) * 3 = 6174.
            const uint8_t* frame_rgb = &frame.rgb[(size_t(y) * width + x) * 3];
            if (frame_rgb[0] != screen_rgb[0] || frame_rgb[1] != screen_rgb[1] || frame_rgb[2] != screen_rgb[2]) {
                char text[128];
                snprintf(text, sizeof text, "pixel %u,%u: frame %02x%02x%02x, screen %02x%02x%02x", x, y, frame_rgb[0],
                         frame_rgb[1], frame_rgb[2], screen_rgb[0], screen_rgb[1], screen_rgb[2]);
                // The break leaves only the row; the nonzero result then stops the outer loop, so
                // one difference is reported and the image is still freed.
                result = Fail(text);
                break;
            }
        }
    }
    XDestroyImage(image);
    return result;
}

int Keys(Display* display, unsigned keycode, const std::string& ready) {
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // Selected before the window is mapped, or the MapNotify awaited below could be missed.
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    // The X server refuses the focus to a window that is not viewable, so the mapping has to be
    // complete first.
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    // The focus request must have reached the server before READY appears, since whoever waits for
    // that file may press the key at once.
    XSync(display, False);
    std::ofstream(ready) << "ready\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        // XNextEvent blocks on an empty queue; asking XPending first lets the loop get back to its
        // time limit.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress) {
                // Other keys are printed too and then passed over, which shows what arrived when
                // the expected key does not. The flush brings each line out at once.
                printf("press %u\n", event.xkey.keycode);
                fflush(stdout);
                if (event.xkey.keycode == keycode) return 0;
            }
        }
        struct timespec step = {0, 20 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return Fail("no press of key " + std::to_string(keycode));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return Fail("cannot open the display");
    int result;
    if (command == "draw") {
        Draw(display);
        result = 0;
    } else if (command == "compare" && argc == 3) {
        result = Compare(display, argv[2]);
    } else if (command == "keys" && argc == 4) {
        // Text that is not a number becomes 0, which is no valid X keycode, so the wait would run
        // its full 60 seconds and fail.
        result = Keys(display, unsigned(std::strtoul(argv[2], nullptr, 10)), argv[3]);
    } else {
        result = Fail("usage: session_x_probe draw | compare PNG | keys KEYCODE READY");
    }
    // Every command comes back here with its result, so the connection is closed after failures as
    // well; that also removes the window Keys created.
    XCloseDisplay(display);
    return result;
}
