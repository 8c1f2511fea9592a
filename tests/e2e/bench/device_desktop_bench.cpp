// From an X drawing request on a session's display to the device's decoded
// frame, through the real hvdm (Xvfb module, display bridge), hvltsd and
// wyx with the test video plug-in, all in one sandbox, with 1, 8 and 32
// devices connected (each drawing on its own display at once). Changes:
// one character, and the full screen in text (a terminal's worth of lines
// of the fixed font), photo-like (smooth gradients with fine grain) and
// noise (every pixel random), each round alternating between two pictures
// so every round changes the whole screen. Each round starts at a random
// phase of the 50 ms video tick. Prints p50 and p99 in milliseconds and as
// a ratio to the tick (target for full-screen text and noise: p99 at most
// 2 ticks); then the CPU and memory of the daemon and its link processes
// per connected device.
// The anchor is the video tick itself: the clock starts as the client sends
// its first request of the round and stops when the test plug-in has
// decoded a frame holding the round's colours at 20 places spread over the
// screen (for one character, the cell's corner). It does not include what a
// real device does past decoding (drawing to its screen), and the devices
// run lossless (-j), so JPEG coding time is not in it. The segment columns
// split the time: from the request until the station's segment holds the
// same pixels (the X server and the display bridge, polled each
// millisecond); the rest is the wait for the tick, coding, the link and
// decoding.
//   hv_device_desktop_bench [rounds [devices...]]   (default 100 rounds; 1, 8
//                                                    and 32 devices; the smoke
//                                                    run uses 3 rounds, 1 and 8)
// Inside the sandbox it runs itself as the X client of one display:
//   hv_device_desktop_bench --draw char|text|photo|noise ROUNDS MARK STATION
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_tree.h"
#include "daemon_start.h"
#include "kdrv/vdev.h"
#include "listed_sessions.h"
#include "sandbox.h"
#include "x_pixels.h"

namespace {

using namespace std::chrono_literals;

constexpr double kVideoTickMs = 50.0;
constexpr double kTargetTicks = 2.0;
constexpr unsigned kFirstSerial = 12345;
// A frame not seen within this counts as lost; generous, for shared machines.
constexpr std::chrono::seconds kFrameBound = 30s;

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// ---- inside the sandbox: the X client of one display ----

struct MarkPixel {
    int x = 0;
    int y = 0;
    uint32_t rgb = 0;  // as the frame shows it
};

void WriteMark(const std::string& mark, const std::vector<MarkPixel>& pixels) {
    std::ofstream out(mark + ".tmp");
    for (const MarkPixel& p : pixels) out << p.x << " " << p.y << " " << std::hex << p.rgb << std::dec << "\n";
    out.close();
    std::rename((mark + ".tmp").c_str(), mark.c_str());
}

// The station's frame buffer as the display bridge writes it: the bridge's
// share of a round ends when the segment holds the round's pixels. The
// mode is copied once (the segment belongs to the session's user).
class FrameView {
public:
    ~FrameView() { vdev_free(dev_); }
    bool Open(uint32_t station) {
        dev_ = vdev_open(station);
        void* base = dev_ ? vdev_map(dev_) : nullptr;
        const VdevRecord* record = base ? vdev_record_at(base, vdev_get_mapped_size(dev_)) : nullptr;
        if (!record) return false;
        const VdevRecord copy = *record;
        width_ = copy.width;
        height_ = copy.height;
        bytes_per_pixel_ = copy.bits_per_pixel / 8;
        pitch_ = vdev_frame_pitch(copy.width, copy.bits_per_pixel);
        size_ = size_t(pitch_) * height_;
        frame_ = static_cast<const uint8_t*>(
            vdev_region_at(base, vdev_get_mapped_size(dev_), copy.fb_offset, uint32_t(size_)));
        return frame_ && (bytes_per_pixel_ == 2 || bytes_per_pixel_ == 3);
    }
    bool Shows(const std::vector<MarkPixel>& pixels) const {
        for (const MarkPixel& p : pixels) {
            if (p.x < 0 || p.y < 0 || uint32_t(p.x) >= width_ || uint32_t(p.y) >= height_) return false;
            const uint8_t* at = frame_ + size_t(p.y) * pitch_ + size_t(p.x) * bytes_per_pixel_;
            uint32_t rgb = 0;
            if (bytes_per_pixel_ == 2) {
                const unsigned v = unsigned(at[0]) | unsigned(at[1]) << 8;
                rgb = (v >> 11 & 0x1F) << 19 | (v >> 5 & 0x3F) << 10 | (v & 0x1F) << 3;
            } else {
                rgb = uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
            }
            if (rgb != p.rgb) return false;
        }
        return true;
    }

private:
    VirtualDevice* dev_ = nullptr;
    const uint8_t* frame_ = nullptr;
    uint32_t width_ = 0, height_ = 0, bytes_per_pixel_ = 0, pitch_ = 0;
    size_t size_ = 0;
};

struct Seen {
    std::optional<double> segment_ms;  // the bridge wrote the pixels
    std::optional<double> decoded_ms;  // the device decoded them
};

// Milliseconds from the request to the segment and to the decoded frame;
// nothing where it did not show within the bound.
Seen WaitSeen(const std::string& mark, int64_t start_ns, const FrameView& view, const std::vector<MarkPixel>& pixels) {
    const std::string seen = mark + ".seen";
    const auto end = std::chrono::steady_clock::now() + kFrameBound;
    Seen times;
    while (std::chrono::steady_clock::now() < end) {
        if (!times.segment_ms && view.Shows(pixels)) times.segment_ms = double(MonotonicNs() - start_ns) / 1e6;
        std::ifstream in(seen);
        int64_t at = 0;
        if (in >> at) {
            unlink(seen.c_str());
            times.decoded_ms = double(at - start_ns) / 1e6;
            // The device cannot show what the segment did not hold first.
            if (!times.segment_ms) times.segment_ms = times.decoded_ms;
            return times;
        }
        std::this_thread::sleep_for(1ms);
    }
    unlink(mark.c_str());
    return times;
}

// A full-screen picture of one kind, drawn with the requests an
// application of that kind would send: text as lines of glyphs, the rest
// as one image.
class Picture {
public:
    Picture(Display* display, const std::string& kind, int variant, const XFontStruct* font) : display_(display) {
        const int screen = DefaultScreen(display);
        width_ = DisplayWidth(display, screen);
        height_ = DisplayHeight(display, screen);
        if (kind == "text") {
            ascent_ = font ? font->ascent : 10;
            line_height_ = font ? font->ascent + font->descent : 13;
            const int glyph_width = font ? std::max<int>(font->max_bounds.width, 1) : 6;
            // Lower-case words, other ones in each picture, so the two
            // differ in most cells.
            std::mt19937 words(unsigned(variant) + 1);
            for (int line = 0; line * line_height_ < height_; ++line) {
                std::string text;
                while (int(text.size()) * glyph_width < width_) {
                    const int length = 2 + int(words() % 9);
                    for (int i = 0; i < length; ++i) text += char('a' + words() % 26);
                    text += words() % 5 ? ' ' : '.';
                }
                lines_.push_back(text);
            }
            return;
        }
        const Visual* visual = DefaultVisual(display, screen);
        image_ = XCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)), ZPixmap,
                              0, nullptr, unsigned(width_), unsigned(height_), 32, 0);
        image_->data = static_cast<char*>(malloc(size_t(image_->bytes_per_line) * size_t(height_)));
        std::mt19937 grain(unsigned(variant) + 7);
        const double phase = variant * 1.7;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                uint32_t rgb = grain() & 0xFFFFFF;
                if (kind == "photo") {
                    const auto channel = [&](double a) {
                        const int noise = int(grain() % 9) - 4;
                        return uint32_t(std::clamp(int(127.5 + 120 * std::sin(a)) + noise, 0, 255));
                    };
                    rgb = channel(x / 97.0 + phase) << 16 | channel(y / 71.0 + x / 211.0 + phase) << 8 |
                          channel((x + y) / 143.0 - phase);
                }
                XPutPixel(image_, x, y, x_pixels::PixelOf(visual, rgb));
            }
    }
    ~Picture() {
        if (image_) XDestroyImage(image_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void Draw(Drawable target, GC gc) const {
        if (image_) {
            XPutImage(display_, target, gc, image_, 0, 0, 0, 0, unsigned(width_), unsigned(height_));
            return;
        }
        for (size_t line = 0; line < lines_.size(); ++line)
            XDrawImageString(display_, target, gc, 0, int(line) * line_height_ + ascent_, lines_[line].data(),
                             int(lines_[line].size()));
    }

private:
    Display* display_;
    int width_ = 0;
    int height_ = 0;
    int ascent_ = 0;
    int line_height_ = 0;
    XImage* image_ = nullptr;
    std::vector<std::string> lines_;
};

struct MarkPlace {
    int x = 0;
    int y = 0;
    unsigned long pixel[2] = {};  // in each picture
};

// Places spread over the screen (a 5 x 4 grid, the first pixel from each
// area's centre where the two pictures differ), so a frame that shows one
// picture's pixels there has taken the whole change.
std::vector<MarkPlace> MarkPlaces(Display* display, const Picture* pictures[2], GC gc) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XImage* drawn[2];
    for (int i = 0; i < 2; ++i) {
        const Pixmap pixmap =
            XCreatePixmap(display, root, unsigned(width), unsigned(height), unsigned(DefaultDepth(display, screen)));
        XFillRectangle(display, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
        pictures[i]->Draw(pixmap, gc);
        drawn[i] = XGetImage(display, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        XFreePixmap(display, pixmap);
    }
    std::vector<MarkPlace> places;
    constexpr int kColumns = 5, kRows = 4;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int x0 = column * width / kColumns, y0 = row * height / kRows;
            const int cx = x0 + width / kColumns / 2, cy = y0 + height / kRows / 2;
            for (int y = cy; y < y0 + height / kRows; ++y) {
                int x = cx;
                for (; x < x0 + width / kColumns; ++x)
                    if (XGetPixel(drawn[0], x, y) != XGetPixel(drawn[1], x, y)) break;
                if (x < x0 + width / kColumns) {
                    places.push_back({x, y, {XGetPixel(drawn[0], x, y), XGetPixel(drawn[1], x, y)}});
                    break;
                }
            }
        }
    XDestroyImage(drawn[0]);
    XDestroyImage(drawn[1]);
    return places;
}

int DrawLoop(const std::string& kind, int rounds, const std::string& mark, uint32_t station) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return fprintf(stderr, "cannot open the display\n"), 1;
    FrameView view;
    if (!view.Open(station)) return fprintf(stderr, "cannot read the segment of station %u\n", station), 1;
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
    std::vector<MarkPlace> places;
    std::optional<Picture> pictures[2];
    if (kind != "char") {
        XSetForeground(display, gc, x_pixels::PixelOf(visual, 0x000000));
        XSetBackground(display, gc, x_pixels::PixelOf(visual, 0xFFFFFF));
        for (int i = 0; i < 2; ++i) pictures[i].emplace(display, kind, i, font);
        const Picture* both[2] = {&*pictures[0], &*pictures[1]};
        places = MarkPlaces(display, both, gc);
        if (places.empty()) return fprintf(stderr, "the two %s pictures do not differ\n", kind.c_str()), 1;
    }
    // Rounds fall at random points of the device's video tick.
    std::mt19937 phase{static_cast<unsigned>(MonotonicNs())};
    std::uniform_int_distribution<int> phase_us(0, int(kVideoTickMs * 1000) - 1);
    // A warm-up round (not counted) brings the first frame.
    for (int round = -1; round < rounds; ++round) {
        const int variant = (round + 2) % 2;
        unlink((mark + ".seen").c_str());
        std::vector<MarkPixel> pixels;
        if (kind == "char") {
            // One glyph with its background: the cell's corner takes the new colour.
            pixels = {{text_x, text_y, x_pixels::FrameRgbOf(visual, x_pixels::PixelOf(visual, colours[variant]))}};
            XSetForeground(display, gc, x_pixels::PixelOf(visual, 0xFFFFFF));
            XSetBackground(display, gc, x_pixels::PixelOf(visual, colours[variant]));
        } else {
            for (const MarkPlace& place : places)
                pixels.push_back({place.x, place.y, x_pixels::FrameRgbOf(visual, place.pixel[variant])});
        }
        WriteMark(mark, pixels);
        const int64_t start = MonotonicNs();
        if (kind == "char") {
            XDrawImageString(display, root, gc, text_x, text_y + ascent, round % 2 ? "A" : "B", 1);
        } else {
            pictures[variant]->Draw(root, gc);
        }
        XFlush(display);
        const Seen seen = WaitSeen(mark, start, view, pixels);
        if (round >= 0) {
            if (seen.decoded_ms) {
                printf("%.3f %.3f\n", *seen.decoded_ms, *seen.segment_ms);
            } else {
                printf("lost\n");
            }
        }
        std::this_thread::sleep_for(20ms + std::chrono::microseconds(phase_us(phase)));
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
    hvtest::install_built_file(box, hvtest::BuildTreePath(HVDM_XVFB_MODULE), "/usr/lib/sdm/module_xvfb.so");
    hvtest::install_built_file(box, hvtest::BuildTreePath(HV_DISPLAYBRIDGE_PATH), "/usr/lib/sdm/hv-displaybridge");
    box.WriteFile("/etc/halvermoot/dm.conf", "module=xvfb\n");
    // Every device of the bench comes from 127.0.0.1 and they arrive at once:
    // room for all of them in the handshake, which a host gives devices of
    // distinct addresses anyway.
    box.WriteFile("/etc/halvermoot/korrel.conf",
                  "[devicelink]\nHandshakeLimit=128\nHandshakeLimitPerAddress=128\nHandshakeTimeout=120\n");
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
    // Many devices arriving at once take their time for the handshake.
    if (!hvtest::wait_until(all_bridged, 120s + 5s * devices)) {
        int bridged = 0;
        for (int device = 0; device < devices; ++device) {
            const uint32_t station = StationOf(device);
            const bool ready = displays.count(station) &&
                               std::filesystem::exists(box.Path("/run/hvxh" + std::to_string(station) + "k.sock"));
            bridged += ready;
            if (!ready) fprintf(stderr, "device %d (station %u) has no display\n", device, station);
        }
        // What the programs said of it.
        for (const hvtest::SyslogRecord& record : box.Log()) {
            const std::string& text = record.message;
            if (text.find("ERROR") != std::string::npos || text.find("error") != std::string::npos ||
                text.find("refused") != std::string::npos)
                fprintf(stderr, "  %s: %s\n", record.ident.c_str(), text.c_str());
        }
        return fprintf(stderr, "%d of %d devices got a display (%zu sessions with one)\n", bridged, devices,
                       displays.size()),
               false;
    }

    bool ok = true;
    const ServerUsage before = ServerUsageOf(box);
    const auto started = std::chrono::steady_clock::now();
    for (const std::string kind : {"char", "text", "photo", "noise"}) {
        std::vector<hvtest::Process> clients;
        for (int device = 0; device < devices; ++device) {
            const std::string number = std::to_string(displays[StationOf(device)]);
            hvtest::SpawnOptions spawn;
            spawn.env = {"DISPLAY=:" + number, "XAUTHORITY=/run/HalvermootDM/" + number + ".Xauthority"};
            clients.push_back(box.Spawn({self, "--draw", kind, std::to_string(rounds), DeviceFolder(device) + "/mark",
                                         std::to_string(StationOf(device))},
                                        spawn));
        }
        std::vector<double> latencies, at_segment;
        int lost = 0;
        for (hvtest::Process& client : clients) {
            client.Wait(std::chrono::seconds(rounds * 32 + 60));
            std::istringstream lines(client.Stdout());
            for (std::string line; std::getline(lines, line);) {
                if (line == "lost") {
                    ++lost;
                } else {
                    std::istringstream fields(line);
                    double decoded = 0, segment = 0;
                    fields >> decoded >> segment;
                    latencies.push_back(decoded);
                    at_segment.push_back(segment);
                }
            }
        }
        const std::string what = kind == "char" ? "one character" : "full " + kind;
        if (latencies.empty()) {
            printf("| %d | %-13s | no frame arrived (%d lost) | | | | | | |\n", devices, what.c_str(), lost);
            ok = false;
            continue;
        }
        const double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
        // The target holds for a full screen of text or noise.
        const bool targeted = kind == "text" || kind == "noise";
        const std::string verdict = !targeted ? "" : p99 <= kTargetTicks * kVideoTickMs ? "met" : "missed";
        printf("| %d | %-13s | %5zu | %8.2f | %5.2f | %8.2f | %5.2f | %d | %s | %6.2f | %6.2f |\n", devices,
               what.c_str(), latencies.size(), p50, p50 / kVideoTickMs, p99, p99 / kVideoTickMs, lost, verdict.c_str(),
               Percentile(at_segment, 0.5), Percentile(at_segment, 0.99));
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
    if (argc == 6 && std::string(argv[1]) == "--draw")
        return DrawLoop(argv[2], std::max(1, atoi(argv[3])), argv[4], uint32_t(strtoul(argv[5], nullptr, 10)));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    std::vector<int> device_counts;
    for (int i = 2; i < argc; ++i) device_counts.push_back(std::max(1, atoi(argv[i])));
    if (device_counts.empty()) device_counts = {1, 8, 32};
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    printf(
        "X drawing request -> device's decoded frame, lossless (ms; ratio to the %.0f ms video tick; target for full "
        "text and noise: p99 at most %.0f ticks), %d rounds per device, each at a random phase of the tick\n",
        kVideoTickMs, kTargetTicks, rounds);
    printf(
        "| devices | change | n | p50 ms | p50/tick | p99 ms | p99/tick | lost | target | segment p50 ms | segment p99 "
        "ms |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    fflush(stdout);
    bool ok = true;
    for (int devices : device_counts) {
        ok = RunDevices(devices, rounds, self) && ok;
        fflush(stdout);
    }
    return ok ? 0 : 1;
}
