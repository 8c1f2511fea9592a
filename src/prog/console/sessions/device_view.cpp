#include "console/sessions/device_view.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/sessions/observer_launch.h"
#include "console/sessions/session_segment.h"

extern char** environ;

namespace {

constexpr size_t kMaxUserLength = 31;
constexpr size_t kMaxTitleLength = 63;
constexpr useconds_t kFrameInterval = 50 * 1000;

std::string OwnDisplayName() {
    const char* value = getenv("DISPLAY");
    return value ? value : "";
}

}  // namespace

DeviceView::DeviceView(uint32_t station_id, int display_number, const std::string& user)
    : station_id_(station_id),
      display_number_(display_number),
      user_(user.substr(0, kMaxUserLength)),
      own_display_(OwnDisplayName()) {}

DeviceView::~DeviceView() = default;

void DeviceView::PrepareXlib() { XInitThreads(); }

std::string DeviceView::Title(uint32_t station_id, const std::string& user) {
    char title[kMaxTitleLength + 1];
    snprintf(title, sizeof title, "Halvermoot Screen Viewer (Session %u)(User: %s)", station_id, user.c_str());
    return title;
}

void DeviceView::SetUser(int display_number, const std::string& user) {
    std::lock_guard<std::mutex> hold(change_lock_);
    user_changed_ = true;
    new_display_number_ = display_number;
    new_user_ = user.substr(0, kMaxUserLength);
}

int DeviceView::Show() {
    SessionSegment segment;
    if (!segment.Open(station_id_)) return 1;
    const FrameLayout& layout = segment.Layout();
    return RunViewer(segment.Pixels(), layout.width, layout.height, layout.bits_per_pixel, layout.pitch);
}

int DeviceView::RunViewer(const uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits_per_pixel,
                          uint32_t pitch) {
    frame_ = {frame, pitch, static_cast<int>(bits_per_pixel)};
    width_ = width;
    height_ = height;
    if (!OpenWindow(width, height)) {
        CloseWindow();
        return 1;
    }
    TakeUserChange();
    if (!user_.empty()) StartObserver();

    while (running_.load()) {
        if (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != ClientMessage || static_cast<unsigned long>(event.xclient.data.l[0]) != delete_atom_)
                continue;
            running_.store(false);
        } else {
            usleep(kFrameInterval);
        }
        TakeUserChange();
        DrawFrame();
    }

    CloseWindow();
    EndObserver(observer_pid_);
    observer_pid_ = -1;
    return 0;
}

bool DeviceView::OpenWindow(uint32_t width, uint32_t height) {
    display_ = XOpenDisplay(own_display_.c_str());
    if (!display_) return false;
    const int screen = DefaultScreen(display_);
    depth_ = DefaultDepth(display_, screen);
    bytes_per_pixel_ = depth_ == 16 ? 2 : depth_ == 24 ? 4 : 1;

    XSetWindowAttributes attributes{};
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0, depth_, InputOutput,
                            DefaultVisual(display_, screen), 0, &attributes);
    if (!window_) return false;
    Atom delete_atom = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    delete_atom_ = delete_atom;
    XSetWMProtocols(display_, window_, &delete_atom, 1);
    XStoreName(display_, window_, Title(station_id_, user_).c_str());
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapRaised(display_, window_);

    // Xlib works out the row length (pad 32) from the depth's pixel format,
    // and the buffer is sized from that, whatever the depth.
    image_ = XCreateImage(display_, DefaultVisual(display_, screen), depth_, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image_) return false;
    image_pitch_ = image_->bytes_per_line;
    image_buffer_.assign(size_t{image_pitch_} * height, 0);
    image_->data = reinterpret_cast<char*>(image_buffer_.data());
    // A depth whose pixels are not 2 or 4 bytes wide (packed 24 bits) is
    // left as an unconverted pair, so no row is overrun.
    convert_depth_ = image_->bits_per_pixel == bytes_per_pixel_ * 8 ? depth_ : 0;
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, width, height);
    return true;
}

void DeviceView::TakeUserChange() {
    {
        std::lock_guard<std::mutex> hold(change_lock_);
        if (!user_changed_) return;
        user_changed_ = false;
        display_number_ = new_display_number_;
        user_ = new_user_;
    }
    if (display_ && window_) XStoreName(display_, window_, Title(station_id_, user_).c_str());
    if (display_ && !user_.empty()) StartObserver();
}

void DeviceView::StartObserver() {
    if (observer_pid_ > 0) return;
    ObserverPlan plan;
    if (!PlanObserver(kObserverPath, display_number_, user_, environ, plan)) return;
    observer_pid_ = LaunchObserver(plan);
}

void DeviceView::DrawFrame() {
    ConvertFrame(frame_.data, frame_.pitch, frame_.bits, image_buffer_.data(), image_pitch_, convert_depth_, width_,
                 height_);
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, width_, height_);
    XFlush(display_);
    frames_drawn_.fetch_add(1, std::memory_order_relaxed);
}

void DeviceView::CloseWindow() {
    if (image_) {
        image_->data = nullptr;  // the buffer is ours
        XDestroyImage(image_);
        image_ = nullptr;
    }
    if (!display_) return;
    if (!XFlush(display_)) perror("XFlush");
    if (gc_ && !XFreeGC(display_, gc_)) perror("XFreeGC");
    if (window_ && !XDestroyWindow(display_, window_)) perror("XDestroyWindow");
    if (XCloseDisplay(display_) != 0) perror("XCloseDisplay");
    gc_ = nullptr;
    window_ = 0;
    display_ = nullptr;
}
