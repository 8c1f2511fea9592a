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

#include <cstdlib>

#include "bridge_options.h"
#include "display_bridge.h"
#include "keyboard_relay.h"

namespace {

// How often the pointer is looked at when nothing else happens.
constexpr int kPointerPollMs = 15;
constexpr int kSegmentCheckMs = 250;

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
    int since_check_ms = 0;
    for (;;) {
        pollfd fds[3] = {{capture.ConnectionFd(), POLLIN, 0}, {stop_fd, POLLIN, 0}, {keyboard.Fd(), POLLIN, 0}};
        poll(fds, 3, kPointerPollMs);
        if (fds[2].revents & POLLIN) keyboard.ReadRecord();
        if (fds[1].revents) {
            syslog(LOG_INFO, "stopped; ending, the segment of station %u stays", options.station);
            return 0;
        }
        since_check_ms += kPointerPollMs;
        if (since_check_ms >= kSegmentCheckMs || fds[0].revents) {
            since_check_ms = 0;
            if (writer.Gone()) {
                syslog(LOG_INFO, "the segment of station %u is gone; ending", options.station);
                return 0;
            }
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
