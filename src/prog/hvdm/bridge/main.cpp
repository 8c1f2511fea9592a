// hv-displaybridge: the display driver's stand-in for one station. It runs
// beside the station's X server and mirrors the screen into the station's
// virtual video segment until the display, the segment or a SIGTERM ends it.
// It also replays the station's keyboard records into the server (XTEST),
// standing in for the terminal keyboard driver an Xvfb server cannot load.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "bridge_options.h"
#include "display_bridge.h"
#include "keyboard_relay.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Motion comes as events; a warp over a window that takes its motion does
// not, so the pointer is also looked at this often.
constexpr auto kPointerCheck = 100ms;
constexpr auto kSegmentCheck = 250ms;

int OnXError(Display*, XErrorEvent* event) {
    syslog(LOG_WARNING, "X error %d on request %d", event->error_code, event->request_code);
    return 0;
}

int OnXConnectionLost(Display*) {
    syslog(LOG_INFO, "the display is gone; ending");
    _exit(0);
}

int Run(const BridgeOptions& options) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int stop_fd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (stop_fd < 0) return 1;

    SegmentWriter writer;
    if (!writer.Attach(options.station)) {
        syslog(LOG_ERR, "station %u: %s", options.station, writer.Error().c_str());
        return 1;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
    XCapture capture;
    if (!capture.Open(options.display)) {
        syslog(LOG_ERR, "display %s: %s", options.display.c_str(), capture.Error().c_str());
        return 1;
    }
    DisplayBridge bridge(capture, writer);
    if (bridge.Start() != BridgeStep::kRunning) {
        syslog(LOG_ERR, "station %u: the screen of %s does not fit the segment", options.station,
               options.display.c_str());
        return 1;
    }
    syslog(LOG_INFO, "mirroring display %s into the segment of station %u", options.display.c_str(), options.station);
    // The screen still reaches the device without keyboard input.
    KeyboardRelay keyboard;
    if (options.relay_keyboard && !keyboard.Open(options.station, options.display)) {
        syslog(LOG_ERR, "station %u: no keyboard input: %s", options.station, keyboard.Error().c_str());
    }
    Clock::time_point next_pointer_check = Clock::now() + kPointerCheck;
    Clock::time_point next_segment_check = Clock::now() + kSegmentCheck;
    for (;;) {
        // Events a round trip of the last step read sit in Xlib's queue,
        // where poll does not see them.
        const auto wait = capture.HasQueuedEvents()
                              ? 0ms
                              : std::chrono::ceil<std::chrono::milliseconds>(next_pointer_check - Clock::now());
        pollfd fds[3] = {{capture.ConnectionFd(), POLLIN, 0}, {stop_fd, POLLIN, 0}, {keyboard.Fd(), POLLIN, 0}};
        poll(fds, 3, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
        if (fds[2].revents & POLLIN) keyboard.ReadRecord();
        if (fds[1].revents) {
            syslog(LOG_INFO, "stopped; ending, the segment of station %u stays", options.station);
            return 0;
        }
        const Clock::time_point now = Clock::now();
        if (now >= next_segment_check || fds[0].revents) {
            next_segment_check = now + kSegmentCheck;
            if (writer.Gone()) {
                syslog(LOG_INFO, "the segment of station %u is gone; ending", options.station);
                return 0;
            }
        }
        if (now >= next_pointer_check) {
            next_pointer_check = now + kPointerCheck;
            bridge.FollowPointer();
        }
        if (bridge.Step() != BridgeStep::kRunning) {
            syslog(LOG_ERR, "station %u: the new screen size of %s does not fit the segment; ending", options.station,
                   options.display.c_str());
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    openlog("hv-displaybridge", LOG_PID, LOG_DAEMON);
    std::string error;
    std::optional<BridgeOptions> options = ParseBridgeOptions(argc, argv, &error);
    if (!options) {
        syslog(LOG_ERR, "%s", error.c_str());
        return 2;
    }
    return Run(*options);
}
