// Bridge throughput at 1920x1080x24 against a private Xvfb: frames per
// second and CPU share (this process, and the X server) with the whole screen
// changing each frame and with one 64x64 area changing, each as a ratio to
// a plain XShmGetImage of the same area in the same run.
// Usage: hv_displaybridge_bench [seconds per measurement]  (default 5; the
// CTest smoke run uses 1). Needs root: it makes its own IPC, mount and
// network namespaces, so its server and segment are seen by nobody else.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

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

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
    void Draw(const Area& area) {
        XCopyArea(display, pictures[frame++ % 2], root, gc, area.x, area.y, area.width, area.height, area.x, area.y);
        XSync(display, False);
    }
};

struct Measure {
    double fps = 0;
    double own_cpu = 0;     // share of one core
    double server_cpu = 0;  // share of one core
    int lost = 0;           // frames the bridge did not report in time
};

Measure Run(double seconds, pid_t server, const std::function<bool()>& frame) {
    Measure m;
    const auto start = Clock::now();
    const double server_start = ProcessCpuSeconds(server);
    double own = 0;
    int frames = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        const double before = ThreadCpuSeconds();
        if (!frame()) ++m.lost;
        own += ThreadCpuSeconds() - before;
        ++frames;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.fps = frames / wall;
    m.own_cpu = own / wall;
    m.server_cpu = (ProcessCpuSeconds(server) - server_start) / wall;
    return m;
}

void Report(const char* name, const Measure& bridge, const Measure& plain) {
    printf("%-12s bridge %7.1f fps, cpu %5.1f%% (+ server %5.1f%%)%s\n", name, bridge.fps, bridge.own_cpu * 100,
           bridge.server_cpu * 100, bridge.lost ? " LOST FRAMES" : "");
    printf("%-12s plain  %7.1f fps, cpu %5.1f%% (+ server %5.1f%%)\n", name, plain.fps, plain.own_cpu * 100,
           plain.server_cpu * 100);
    printf("%-12s ratio  fps %.2f, cpu per frame %.2f\n", name, bridge.fps / plain.fps,
           (bridge.own_cpu / bridge.fps) / (plain.own_cpu / plain.fps));
}

// Both measurements of both areas; 0 when they ran.
int MeasureAll(pid_t server, double seconds) {
    Display* draw_display = Connect();
    if (!draw_display) {
        fprintf(stderr, "hv_displaybridge_bench: Xvfb did not come up\n");
        return 1;
    }
    SegmentWriter writer;
    XCapture capture;
    if (!writer.Attach(kStation) || !capture.Open(kDisplay)) {
        fprintf(stderr, "hv_displaybridge_bench: %s%s\n", writer.Error().c_str(), capture.Error().c_str());
        XCloseDisplay(draw_display);
        return 1;
    }
    Drawer drawer;
    drawer.Init(draw_display);
    DisplayBridge bridge(capture, writer);
    bridge.Start();
    const uint32_t* counter = &writer.Record()->change_counter;
    // One frame through the bridge: draw, then step until the change is counted.
    const auto bridged = [&](const Area& area) {
        return [&, area] {
            const uint32_t before = __atomic_load_n(counter, __ATOMIC_ACQUIRE);
            drawer.Draw(area);
            const auto end = Clock::now() + 2s;
            while (__atomic_load_n(counter, __ATOMIC_ACQUIRE) == before) {
                if (Clock::now() > end) return false;
                pollfd fd = {capture.ConnectionFd(), POLLIN, 0};
                poll(&fd, 1, 10);
                bridge.Step();
            }
            return true;
        };
    };
    const auto plain = [&](const Area& area) {
        return [&, area] {
            drawer.Draw(area);
            size_t stride = 0;
            return capture.Read(area, &stride) != nullptr;
        };
    };
    const Area whole = {0, 0, kWidth, kHeight}, small = {928, 508, 64, 64};
    printf("hv_displaybridge_bench: 1920x1080x24, %.1f s per measurement\n", seconds);
    const Measure whole_bridged = Run(seconds, server, bridged(whole));
    Report("whole screen", whole_bridged, Run(seconds, server, plain(whole)));
    const Measure small_bridged = Run(seconds, server, bridged(small));
    Report("64x64 area", small_bridged, Run(seconds, server, plain(small)));
    drawer.Close();
    XCloseDisplay(draw_display);
    return whole_bridged.lost || small_bridged.lost ? 1 : 0;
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
    const int status = MeasureAll(server, seconds);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    vdev_destroy(dev);
    return status;
}
