// Where the device shell finds its programs, pictures, files and nodes, and
// how long it waits. The program uses the defaults; tests point the paths
// into a folder of their own and shorten the waits.
#pragma once

#include <chrono>
#include <string>

namespace hvdevshell {

using namespace std::chrono_literals;

struct ShellPaths {
    std::string splash = "/usr/local/bin/splash";
    std::string setmode = "/usr/bin/setmode";
    std::string refreshts = "/usr/local/bin/refreshts";
    std::string runwyx = "/usr/bin/runwyx";
    std::string application = "/usr/local/bin/application";
    std::string ippoll = "/usr/local/bin/ippoll";
    std::string pictures = "/usr/local/bin/";
    std::string logo = "/usr/local/bin/logo.hvimg";
    std::string fixed_server = "/usr/bin/wyx00";
    std::string auto_marker = "/tmp/autoc";
    std::string dev = "/dev/";
    std::string input_list = "/proc/bus/input/devices";
    std::string sys_input = "/sys/class/input";
};

struct ShellTimings {
    std::chrono::milliseconds start_wait = 30s;    // after "reconnect" at start
    std::chrono::milliseconds give_up_wait = 30s;  // "cannotconnect" before starting again
    std::chrono::milliseconds esc_window = 2s;     // after a session on head 1
    std::chrono::milliseconds picture_pause = 3s;  // "logoff" and "cannotconnect" in manual mode
    std::chrono::milliseconds idle_check = 1s;
    std::chrono::milliseconds rescan_after = 2s;
    std::chrono::milliseconds poll = 1000ms;
    std::chrono::milliseconds thread_gap = 250ms;
    std::chrono::milliseconds thread_settle = 10ms;
    std::chrono::milliseconds reset_settle = 100ms;
    std::chrono::milliseconds blank_unit = 1min;  // of the profile's screen-blank delay
};

// The waits divided by `divisor` (a test build's quicker shell).
inline ShellTimings scaled_timings(int divisor) {
    ShellTimings t;
    for (auto* wait : {&t.start_wait, &t.give_up_wait, &t.esc_window, &t.picture_pause, &t.idle_check, &t.rescan_after,
                       &t.poll, &t.thread_gap, &t.blank_unit})
        *wait /= divisor;
    return t;
}

}  // namespace hvdevshell
