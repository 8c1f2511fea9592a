// From a keyboard record written into the session's endpoint to the KeyPress
// a focused X client gets, through the real X.Org server and hvuhk, beside
// an XTest fake key event to KeyPress on the same server in the same run.
// Prints p50 and p99 of both in milliseconds and whether the endpoint's p99
// is within 1.5 times XTest's. The anchor, XTest on the client's own
// connection, passes no endpoint FIFO and no driver: it is the server's
// shortest way from a request to the key event.
//   hvuhk_key_bench [rounds]                 (default 1000; the smoke run uses 20)
// Inside the sandbox it runs itself as the X client:
//   hvuhk_key_bench --client ROUNDS
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hvxhid.h"
#include "key_window.h"
#include "xorg_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSession = "42";
constexpr unsigned kKeyA = 38;    // X key code of A
constexpr uint8_t kMakeA = 0x1C;  // its set-2 make code
constexpr int kEventBoundMs = 10000;

// Waits for the next key event of `type`; false when none came in the bound.
bool WaitKey(Display* display, int type) {
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type && event.xkey.keycode == kKeyA) return true;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        if (poll(&ready, 1, kEventBoundMs) <= 0) return false;
    }
}

bool SendRecord(HvxhidEndpoint* endpoint, std::initializer_list<uint8_t> bytes) {
    HvxhidRecord record{};
    record.command = HVXHID_CMD_KEYBOARD;
    record.u.keyboard.count = static_cast<uint32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), record.u.keyboard.scancodes);
    char error[HVXHID_ERROR_SIZE];
    return hvxhid_send_keyboard_event(endpoint, &record, error);
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int RunClient(int rounds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return fprintf(stderr, "cannot open the display\n"), 1;
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        return fprintf(stderr, "no XTEST\n"), 1;
    }
    map_key_window(display);

    HvxhidEndpoint endpoint{};
    char error[HVXHID_ERROR_SIZE];
    if (!hvxhid_create_keyboard_event_endpoint(kSession, &endpoint, error)) {
        return fprintf(stderr, "keyboard endpoint: %s\n", error), 1;
    }
    std::vector<double> fifo, xtest;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point fifo_start = Clock::now();
        if (!SendRecord(&endpoint, {kMakeA}) || !WaitKey(display, KeyPress)) {
            return fprintf(stderr, "round %d: no KeyPress from the endpoint\n", round), 1;
        }
        fifo.push_back(Ms(Clock::now() - fifo_start));
        if (!SendRecord(&endpoint, {0xF0, kMakeA}) || !WaitKey(display, KeyRelease)) {
            return fprintf(stderr, "round %d: no KeyRelease from the endpoint\n", round), 1;
        }

        const Clock::time_point xtest_start = Clock::now();
        XTestFakeKeyEvent(display, kKeyA, True, CurrentTime);
        XFlush(display);
        if (!WaitKey(display, KeyPress)) return fprintf(stderr, "round %d: no KeyPress from XTest\n", round), 1;
        xtest.push_back(Ms(Clock::now() - xtest_start));
        XTestFakeKeyEvent(display, kKeyA, False, CurrentTime);
        XFlush(display);
        if (!WaitKey(display, KeyRelease)) return fprintf(stderr, "round %d: no KeyRelease from XTest\n", round), 1;
    }
    const double fifo_p99 = Percentile(fifo, 0.99), xtest_p99 = Percentile(xtest, 0.99);
    printf("rounds %d\n", rounds);
    printf("endpoint record -> KeyPress: p50 %.3f ms, p99 %.3f ms\n", Percentile(fifo, 0.5), fifo_p99);
    printf("XTest fake key  -> KeyPress: p50 %.3f ms, p99 %.3f ms\n", Percentile(xtest, 0.5), xtest_p99);
    printf("endpoint p99 / XTest p99: %.2f (target: at most 1.5): %s\n", fifo_p99 / xtest_p99,
           fifo_p99 <= 1.5 * xtest_p99 ? "met" : "missed");
    close(endpoint.descriptor);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--client") == 0) return RunClient(std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    hvtest::Sandbox box;
    hvtest::XorgServer server(box, {{"keyboard", "hvuhk", {{"HalvermootSession", kSession}}}});
    if (!server.WaitReady()) {
        fprintf(stderr, "the X server did not start:\n%s\n", server.Log().c_str());
        return 1;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    hvtest::Process client =
        box.Spawn({self, "--client", std::to_string(rounds)}, {.env = {"DISPLAY=" + server.Display()}});
    const std::optional<int> status = client.Wait(std::chrono::minutes(10));
    fputs(client.Stdout().c_str(), stdout);
    fputs(client.Stderr().c_str(), stderr);
    return status == 0 ? 0 : 1;
}
