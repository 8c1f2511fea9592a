// The screen view's cost: DeviceView::ConvertFrame of a 1920x1080 frame
// (16 to 24 and 24 to 24 bits) as a ratio to memcpy of the same image, and
// the frames per second a viewer reaches on Xvfb (it paces itself at one
// frame per 50 ms) beside the frames per second that convert plus
// XPutImage alone would allow.
// Usage: hvconsole_screenview_bench [--smoke] (root: the Xvfb part runs in
// a private sandbox).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/sessions/device_view.h"
#include "sandbox.h"
#include "segproducer/segment_producer.h"
#include "segproducer/station_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kStation = 1;
constexpr const char* kDisplay = ":1";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename Work>
double MsPerRound(int rounds, Work work) {
    work();  // warm the caches and pages
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) work();
    return Seconds(Clock::now() - start) * 1000.0 / rounds;
}

void ConvertRatios(int rounds) {
    const uint32_t image_pitch = kWidth * 4;
    std::vector<uint8_t> image(size_t{image_pitch} * kHeight);
    std::vector<uint8_t> copy(image.size());
    const double copy_ms = MsPerRound(rounds, [&] { memcpy(copy.data(), image.data(), image.size()); });
    printf("memcpy of the 1920x1080x32 image: %.2f ms\n", copy_ms);
    for (int bits : {16, 24}) {
        const uint32_t pitch = vdev_frame_pitch(kWidth, bits);
        std::vector<uint8_t> frame(size_t{pitch} * kHeight);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        const double ms = MsPerRound(rounds, [&] {
            DeviceView::ConvertFrame(frame.data(), pitch, bits, image.data(), image_pitch, 24, kWidth, kHeight);
        });
        printf("ConvertFrame %d to 24 bits: %.2f ms a frame, %.2f x memcpy\n", bits, ms, ms / copy_ms);
    }
}

// Inside the sandbox: a viewer on the segment, then convert and put alone.
int MeasureViewer(double seconds) {
    // A 1920x1080 frame at 24 bits needs the larger device family.
    VirtualDevice* dev = BuildStationDevice(kDravLayout, kStation, kWidth, kHeight, 24);
    const bool made = dev && vdev_commit(dev) == 0;
    vdev_free(dev);
    SegmentProducer producer;
    if (!made || !producer.Attach(kStation)) {
        fprintf(stderr, "cannot make the session segment: %s\n", producer.Error().c_str());
        return 1;
    }
    producer.Pattern(7);

    setenv("DISPLAY", kDisplay, 1);
    DeviceView::PrepareXlib();
    DeviceView view(kStation, 12, "");
    int result = -1;
    std::thread viewer([&] { result = view.Show(); });
    std::this_thread::sleep_for(500ms);  // window up, first frames
    const uint64_t first = view.FramesDrawn();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double viewer_fps = (view.FramesDrawn() - first) / Seconds(Clock::now() - start);
    view.Stop();
    viewer.join();
    if (result != 0) {
        fprintf(stderr, "the viewer ended with %d\n", result);
        return 1;
    }
    printf("viewer on Xvfb: %.1f frames a second (paced at 50 ms)\n", viewer_fps);

    Display* display = XOpenDisplay(kDisplay);
    if (!display) {
        fprintf(stderr, "cannot open %s\n", kDisplay);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    std::vector<uint8_t> frame(size_t{vdev_frame_pitch(kWidth, 24)} * kHeight, 0x42);
    std::vector<uint8_t> pixels(size_t{kWidth} * 4 * kHeight);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), kWidth, kHeight, 32, kWidth * 4);
    const int rounds = seconds < 2 ? 10 : 60;
    const double ms = MsPerRound(rounds, [&] {
        DeviceView::ConvertFrame(frame.data(), vdev_frame_pitch(kWidth, 24), 24, pixels.data(), kWidth * 4, 24, kWidth,
                                 kHeight);
        XPutImage(display, window, gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XSync(display, False);
    });
    printf("convert and XPutImage alone: %.2f ms a frame, %.1f frames a second at most\n", ms, 1000.0 / ms);
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    ConvertRatios(smoke ? 5 : 50);
    fflush(stdout);

    hvtest::Sandbox box;
    // -noreset: a viewer closing the last connection would reset the server
    // under the next one.
    auto server = box.Spawn({"Xvfb", kDisplay, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    if (!hvtest::wait_until([&] { return box.Run({"xwininfo", "-root", "-display", kDisplay}).Wait(0s) == 0; }, 30s)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const pid_t child = box.Fork();
    if (child == 0) {
        const int code = MeasureViewer(smoke ? 1.0 : 5.0);
        fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    server.Signal(SIGTERM);
    server.Wait(10s);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
