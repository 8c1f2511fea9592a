// Bridge cost at 1920x1080x24 against a private Xvfb, the whole screen or
// one 64x64 area changing each frame. Each frame is drawn (not timed), then
// timed until the bridge has counted it in the segment: the Damage event,
// the damaged region, XShmGetImage, the conversion to 3 bytes a pixel, the
// cell marks and the change counter.
// The anchor, timed the same way in the same run, frame for frame in turn
// with the bridge: XShmGetImage of the same area on a connection of its own
// and one memcpy of those pixels to a buffer of the frame's size. It waits
// for no event, fetches no region, converts nothing and writes no segment.
// Prints p50 and mean per frame of both, their ratio (target for the whole
// screen: at most 1.5) and the CPU time of this process per frame.
// Usage: hv_displaybridge_bench [seconds per area]  (default 5; the CTest
// smoke run uses 1). Needs root: it makes its own IPC, mount and network
// namespaces, so its server and segment are seen by nobody else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "display_bridge.h"
#include "segproducer/station_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kStation = 1;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr const char* kDisplay = ":1";

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool Isolate() {
    if (unshare(CLONE_NEWIPC | CLONE_NEWNS | CLONE_NEWNET) != 0) {
        perror("hv_displaybridge_bench: unshare (run as root)");
        return false;
    }
    // The server's socket and lock go to a /tmp of our own.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
        perror("hv_displaybridge_bench: private /tmp");
        return false;
    }
    return true;
}

pid_t StartServer() {
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execl("/usr/bin/Xvfb", "Xvfb", kDisplay, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    return pid;
}

Display* Connect() {
    const auto end = Clock::now() + 30s;
    while (Clock::now() < end) {
        if (Display* display = XOpenDisplay(kDisplay)) return display;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

// Two full-screen pictures of noise to alternate, so every pixel changes.
struct Drawer {
    Display* display = nullptr;
    Window root = 0;
    GC gc = nullptr;
    Pixmap pictures[2] = {};
    int frame = 0;

    void Init(Display* d) {
        display = d;
        root = DefaultRootWindow(display);
        gc = XCreateGC(display, root, 0, nullptr);
        XImage* image = XGetImage(display, root, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        uint32_t state = 12345;
        for (Pixmap& picture : pictures) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    XPutPixel(image, x, y, state & 0xFFFFFF);
                }
            picture = XCreatePixmap(display, root, kWidth, kHeight, 24);
            XPutImage(display, picture, gc, image, 0, 0, 0, 0, kWidth, kHeight);
        }
        XDestroyImage(image);
        XSync(display, False);
    }
    void Close() {
        for (Pixmap picture : pictures) XFreePixmap(display, picture);
        XFreeGC(display, gc);
    }
    // Returns once the server has drawn it.
    void Draw(const Area& area) {
        XCopyArea(display, pictures[frame++ % 2], root, gc, area.x, area.y, area.width, area.height, area.x, area.y);
        XSync(display, False);
    }
};

// XShmGetImage and one copy of the pixels, on a connection of its own.
struct Anchor {
    Display* display = nullptr;
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    std::vector<uint8_t> frame;

    bool Open() {
        display = Connect();
        if (!display) return false;
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                nullptr, &shm, kWidth, kHeight);
        if (!image) return false;
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
        shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        shmctl(shm.shmid, IPC_RMID, nullptr);
        shm.readOnly = False;
        XShmAttach(display, &shm);
        XSync(display, False);
        // Touched once, so the copy does not pay for first faults.
        frame.assign(static_cast<size_t>(image->bytes_per_line) * kHeight, 0);
        return true;
    }
    void Close() {
        if (!display) return;
        if (image) {
            XShmDetach(display, &shm);
            XSync(display, False);
            shmdt(shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
        }
        XCloseDisplay(display);
    }
    bool Read(const Area& area) {
        image->width = area.width;
        image->height = area.height;
        image->bytes_per_line = area.width * 4;
        if (!XShmGetImage(display, DefaultRootWindow(display), image, area.x, area.y, AllPlanes)) return false;
        memcpy(frame.data(), image->data, static_cast<size_t>(image->bytes_per_line) * area.height);
        return true;
    }
};

struct Times {
    std::vector<double> ms;  // per frame
    double cpu_ms = 0;       // this process, all frames
    int lost = 0;

    double Percentile(double p) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
    }
    double Mean() const {
        double sum = 0;
        for (double v : ms) sum += v;
        return ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    }
};

// Times one frame of `work`; false when it failed.
template <typename Work>
void Time(Times& times, Work work) {
    const auto start = Clock::now();
    const double cpu = ThreadCpuSeconds();
    const bool done = work();
    times.cpu_ms += (ThreadCpuSeconds() - cpu) * 1000;
    if (!done) {
        ++times.lost;
        return;
    }
    times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

void Report(const char* name, const Times& bridge, const Times& anchor, double target) {
    const auto line = [&](const char* who, const Times& t) {
        printf("%-12s %-6s p50 %6.3f ms, mean %6.3f ms, p99 %6.3f ms, cpu %6.3f ms per frame (%zu frames)%s\n", name,
               who, t.Percentile(0.5), t.Mean(), t.Percentile(0.99), t.ms.empty() ? 0 : t.cpu_ms / t.ms.size(),
               t.ms.size(), t.lost ? " LOST FRAMES" : "");
    };
    line("bridge", bridge);
    line("anchor", anchor);
    const double ratio = bridge.Percentile(0.5) / anchor.Percentile(0.5);
    printf("%-12s ratio  p50 %.2f, mean %.2f", name, ratio, bridge.Mean() / anchor.Mean());
    if (target > 0) printf(" (target: at most %.1f): %s", target, ratio <= target ? "met" : "missed");
    printf("\n");
}

// Both measurements of both areas; 0 when every frame came through.
int MeasureAll(double seconds) {
    Display* draw_display = Connect();
    if (!draw_display) {
        fprintf(stderr, "hv_displaybridge_bench: Xvfb did not come up\n");
        return 1;
    }
    SegmentWriter writer;
    XCapture capture;
    Anchor anchor;
    if (!writer.Attach(kStation) || !capture.Open(kDisplay) || !anchor.Open()) {
        fprintf(stderr, "hv_displaybridge_bench: %s%s\n", writer.Error().c_str(), capture.Error().c_str());
        anchor.Close();
        XCloseDisplay(draw_display);
        return 1;
    }
    Drawer drawer;
    drawer.Init(draw_display);
    DisplayBridge bridge(capture, writer);
    bridge.Start();
    const uint32_t* counter = &writer.Record()->change_counter;
    // Steps until the change is counted; the drawing is done.
    const auto bridged = [&] {
        const uint32_t before = __atomic_load_n(counter, __ATOMIC_ACQUIRE);
        const auto end = Clock::now() + 2s;
        while (__atomic_load_n(counter, __ATOMIC_ACQUIRE) == before) {
            if (Clock::now() > end) return false;
            if (!capture.HasQueuedEvents()) {
                pollfd fd = {capture.ConnectionFd(), POLLIN, 0};
                poll(&fd, 1, 10);
            }
            bridge.Step();
        }
        return true;
    };
    printf("hv_displaybridge_bench: 1920x1080x24, %.1f s per area\n", seconds);
    int lost = 0;
    const struct {
        const char* name;
        Area area;
        double target;  // 0: none
    } cases[] = {{"whole screen", {0, 0, kWidth, kHeight}, 1.5}, {"64x64 area", {928, 508, 64, 64}, 0}};
    for (const auto& [name, area, target] : cases) {
        Times bridge_times, anchor_times;
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            drawer.Draw(area);
            Time(bridge_times, bridged);
            drawer.Draw(area);
            Time(anchor_times, [&] { return anchor.Read(area); });
            // The bridge takes the anchor's frame too, untimed, so each of
            // its timed frames starts with nothing pending.
            Times untimed;
            Time(untimed, bridged);
        }
        Report(name, bridge_times, anchor_times, target);
        lost += bridge_times.lost + anchor_times.lost;
    }
    drawer.Close();
    anchor.Close();
    XCloseDisplay(draw_display);
    return lost ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 5.0;
    if (seconds <= 0 || !Isolate()) return 1;
    VirtualDevice* dev = BuildStationDevice(kDravLayout, kStation, kWidth, kHeight, 24);
    if (!dev || vdev_commit(dev) != 0) {
        fprintf(stderr, "hv_displaybridge_bench: cannot make the segment\n");
        return 1;
    }
    const pid_t server = StartServer();
    // The connections close inside: only then may the server go.
    const int status = MeasureAll(seconds);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    vdev_destroy(dev);
    return status;
}
