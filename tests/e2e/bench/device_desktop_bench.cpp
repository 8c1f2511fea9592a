// From an X drawing request on a session's display to the device's decoded
// frame, through the real hvdm (Xvfb module, display bridge), hvltsd and
// wyx with the test video plug-in, all in one sandbox. For a one-character
// change and a full-screen change, with 1 and with 8 devices connected (each
// drawing on its own display at once), prints p50 and p99 in milliseconds
// and as a ratio to the 50 ms video tick; then the CPU and memory of the
// daemon and its link processes per connected device.
//   hv_device_desktop_bench [rounds]      (default 100; the smoke run uses 3)
// Inside the sandbox it runs itself as the X client of one display:
//   hv_device_desktop_bench --draw char|screen ROUNDS MARK
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "listed_sessions.h"
#include "sandbox.h"
#include "x_pixels.h"

namespace {

using namespace std::chrono_literals;

constexpr double kVideoTickMs = 50.0;
constexpr unsigned kFirstSerial = 12345;
// A frame not seen within this counts as lost; generous, for shared machines.
constexpr std::chrono::seconds kFrameBound = 30s;

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// ---- inside the sandbox: the X client of one display ----

void WriteMark(const std::string& mark, const std::vector<std::pair<int, int>>& places, uint32_t rgb) {
    std::ofstream out(mark + ".tmp");
    for (const auto& [x, y] : places) out << x << " " << y << " " << std::hex << rgb << std::dec << "\n";
    out.close();
    std::rename((mark + ".tmp").c_str(), mark.c_str());
}

// Milliseconds from the request to the decoded frame, or nothing when the
// frame did not show it within the bound.
std::optional<double> WaitSeen(const std::string& mark, int64_t start_ns) {
    const std::string seen = mark + ".seen";
    const auto end = std::chrono::steady_clock::now() + kFrameBound;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(seen);
        int64_t at = 0;
        if (in >> at) {
            unlink(seen.c_str());
            return double(at - start_ns) / 1e6;
        }
        std::this_thread::sleep_for(1ms);
    }
    unlink(mark.c_str());
    return std::nullopt;
}

int DrawLoop(const std::string& kind, int rounds, const std::string& mark) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return fprintf(stderr, "cannot open the display\n"), 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    if (font) XSetFont(display, gc, font->fid);
    const int ascent = font ? font->ascent : 10;
    const int text_x = width / 3, text_y = height / 3;
    // Colours RGB565 holds exactly, so the frame shows them as drawn.
    const uint32_t colours[2] = {0xF80000, 0x0000F8};
    // A warm-up round (not counted) brings the first frame.
    for (int round = -1; round < rounds; ++round) {
        const uint32_t colour = colours[(round + 2) % 2];
        const uint32_t expected = x_pixels::FrameRgbOf(visual, x_pixels::PixelOf(visual, colour));
        unlink((mark + ".seen").c_str());
        if (kind == "char") {
            // One glyph with its background: the cell's corner takes the new colour.
            WriteMark(mark, {{text_x, text_y}}, expected);
            XSetForeground(display, gc, x_pixels::PixelOf(visual, 0xFFFFFF));
            XSetBackground(display, gc, x_pixels::PixelOf(visual, colour));
        } else {
            WriteMark(mark, {{0, 0}, {width - 1, 0}, {width / 2, height / 2}, {0, height - 1}, {width - 1, height - 1}},
                      expected);
            XSetForeground(display, gc, x_pixels::PixelOf(visual, colour));
        }
        const int64_t start = MonotonicNs();
        if (kind == "char") {
            XDrawImageString(display, root, gc, text_x, text_y + ascent, round % 2 ? "A" : "B", 1);
        } else {
            XFillRectangle(display, root, gc, 0, 0, unsigned(width), unsigned(height));
        }
        XFlush(display);
        const std::optional<double> ms = WaitSeen(mark, start);
        if (round >= 0) {
            if (ms) {
                printf("%.3f\n", *ms);
            } else {
                printf("lost\n");
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    if (font) XFreeFont(display, font);
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}

// ---- outside: the sandbox, the daemons and the devices ----

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::string DeviceFolder(int device) { return "/var/tmp/device" + std::to_string(device); }
uint32_t StationOf(int device) { return (kFirstSerial + unsigned(device)) << 2; }

// Station id -> display number of the started sessions.
std::map<uint32_t, int> SessionDisplays(hvtest::Sandbox& box) {
    std::map<uint32_t, int> displays;
    for (const ListedSession& session : ListSessions(box))
        if (session.state == 2 && session.display >= 0) displays[session.station_id] = session.display;
    return displays;
}

struct Usage {
    double cpu_seconds = 0;
    double rss_mib = 0;
};

Usage UsageOf(const hvtest::Sandbox& box, int pid) {
    Usage usage;
    std::ifstream stat(box.Path("/proc/" + std::to_string(pid) + "/stat"));
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long utime = 0, stime = 0;
        // Fields 3..13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13; ++i) fields >> field;
        fields >> utime >> stime;
        usage.cpu_seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(box.Path("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rss_mib = atof(line.c_str() + 6) / 1024.0;
    }
    return usage;
}

struct ServerUsage {
    Usage daemon;
    Usage links;  // summed
    int link_count = 0;
};

ServerUsage ServerUsageOf(const hvtest::Sandbox& box) {
    ServerUsage usage;
    const int daemon = hvtest::hvltsd_pid(box);
    usage.daemon = UsageOf(box, daemon);
    for (int link : hvtest::children_of(box, daemon)) {
        const Usage one = UsageOf(box, link);
        usage.links.cpu_seconds += one.cpu_seconds;
        usage.links.rss_mib += one.rss_mib;
        ++usage.link_count;
    }
    return usage;
}

bool RunDevices(int devices, int rounds, const std::string& self) {
    hvtest::Sandbox box;
    for (const auto& [built, inside] :
         {std::pair<std::string, std::string>{hvtest::BuildTreePath(HVDM_XVFB_MODULE), "/usr/lib/sdm/module_xvfb.so"},
          {hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge"}}) {
        std::filesystem::create_directories(std::filesystem::path(box.Path(inside)).parent_path());
        std::filesystem::copy_file(built, box.Path(inside), std::filesystem::copy_options::overwrite_existing);
    }
    box.WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
    hvtest::Process dm = hvtest::spawn_hvdm(box);
    if (!hvtest::wait_for_hvdm(box)) return fprintf(stderr, "hvdm did not start: %s\n", dm.Stderr().c_str()), false;
    hvtest::Process daemon = hvtest::spawn_hvltsd(box);
    if (!hvtest::wait_for_hvltsd(box)) return fprintf(stderr, "hvltsd did not start\n"), false;

    std::vector<hvtest::Process> wyx;
    for (int device = 0; device < devices; ++device) {
        const std::string folder = DeviceFolder(device);
        box.WriteFile(folder + "/profile", "serial=" + std::to_string(kFirstSerial + unsigned(device)) +
                                               "\nuser=bench\ndomain=LAB\nwidth=1024\nheight=768\ndepth=16\n");
        hvtest::SpawnOptions spawn;
        spawn.env = {"HV_FAKE_DEVLIB=" + folder + "/profile", "HV_TEST_VIDEO_MARK=" + folder + "/mark"};
        // -j: lossless, so the marked colours arrive exactly as drawn.
        wyx.push_back(box.Spawn({hvtest::BuildTreePath(WYX_PROGRAM), "-s", "127.0.0.1", "-n", "0", "-j"}, spawn));
    }
    std::map<uint32_t, int> displays;
    const auto all_bridged = [&] {
        displays = SessionDisplays(box);
        for (int device = 0; device < devices; ++device) {
            const uint32_t station = StationOf(device);
            if (!displays.count(station)) return false;
            if (!std::filesystem::exists(box.Path("/run/hvxh" + std::to_string(station) + "k.sock"))) return false;
        }
        return true;
    };
    if (!hvtest::wait_until(all_bridged, 120s)) return fprintf(stderr, "not every device got a display\n"), false;

    bool ok = true;
    const ServerUsage before = ServerUsageOf(box);
    const auto started = std::chrono::steady_clock::now();
    for (const std::string kind : {"char", "screen"}) {
        std::vector<hvtest::Process> clients;
        for (int device = 0; device < devices; ++device) {
            const std::string number = std::to_string(displays[StationOf(device)]);
            hvtest::SpawnOptions spawn;
            spawn.env = {"DISPLAY=:" + number, "XAUTHORITY=/run/HalvermootDM/" + number + ".Xauthority"};
            clients.push_back(
                box.Spawn({self, "--draw", kind, std::to_string(rounds), DeviceFolder(device) + "/mark"}, spawn));
        }
        std::vector<double> latencies;
        int lost = 0;
        for (hvtest::Process& client : clients) {
            client.Wait(std::chrono::seconds(rounds * 32 + 60));
            std::istringstream lines(client.Stdout());
            for (std::string line; std::getline(lines, line);) {
                if (line == "lost") {
                    ++lost;
                } else {
                    latencies.push_back(atof(line.c_str()));
                }
            }
        }
        const char* what = kind == "char" ? "one character" : "full screen";
        if (latencies.empty()) {
            printf("| %d | %-13s | no frame arrived (%d lost) | | | | |\n", devices, what, lost);
            ok = false;
            continue;
        }
        const double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
        printf("| %d | %-13s | %5zu | %8.2f | %5.2f | %8.2f | %5.2f | %d |\n", devices, what, latencies.size(), p50,
               p50 / kVideoTickMs, p99, p99 / kVideoTickMs, lost);
        ok = ok && lost == 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ServerUsage after = ServerUsageOf(box);
    const double daemon_cpu = 100.0 * (after.daemon.cpu_seconds - before.daemon.cpu_seconds) / seconds;
    const double links_cpu = 100.0 * (after.links.cpu_seconds - before.links.cpu_seconds) / seconds;
    printf(
        "  %d device(s), %.1f s drawing: hvltsd %.1f%% CPU, %.1f MiB; %d link process(es) %.1f%% CPU, %.1f MiB "
        "together; per device %.1f%% CPU, %.1f MiB\n",
        devices, seconds, daemon_cpu, after.daemon.rss_mib, after.link_count, links_cpu, after.links.rss_mib,
        (daemon_cpu + links_cpu) / devices, (after.daemon.rss_mib + after.links.rss_mib) / devices);
    for (hvtest::Process& device : wyx) device.Signal(SIGTERM);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--draw") return DrawLoop(argv[2], std::max(1, atoi(argv[3])), argv[4]);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    printf(
        "X drawing request -> device's decoded frame, lossless (ms; ratio to the %.0f ms video tick), %d rounds per "
        "device\n",
        kVideoTickMs, rounds);
    printf(
        "| devices | change | n | p50 ms | p50/tick | p99 ms | p99/tick | lost |\n|---|---|---|---|---|---|---|---|\n");
    fflush(stdout);
    bool ok = true;
    for (int devices : {1, 8}) {
        ok = RunDevices(devices, rounds, self) && ok;
        fflush(stdout);
    }
    return ok ? 0 : 1;
}
