// What the X server display modules share: the station's mode from its
// video segment, the authority file, the server's life with the display
// bridge and the session starter beside it, and the display events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dm_module.h"
#include "xvfb_server.h"

struct Resolution {
    int width;
    int height;
    int depth;
    uint32_t station;  // the station whose segment gave the mode; 0 = none
};

// The station id a display's device text names: decimal digits, 1 to
// 2^32 - 1; nothing for any other text.
std::optional<uint32_t> station_of(const char* device);

// The station's mode from its segment, or the default mode (1024x768x16,
// no station) when `device` names no station with a usable segment.
Resolution display_resolution(const char* device);

struct StationDisplay {
    const char* log_name;  // "Xvfb module"
    // Starts the server of `display`; false when it cannot.
    std::function<bool(XvfbServer& server, const Resolution& resolution, int display, const std::string& authority)>
        launch;
    // Arguments the bridge gets after its station and display.
    std::vector<std::string> bridge_args;
    // Runs once the server has ended.
    std::function<void()> cleanup;
};

// The display's whole life in the session process: authority file, server,
// bridge, DisplayStarted, the session starter, waiting for the end or
// SIGTERM, stop, clean-up and DisplayStopped.
void run_station_display(const StationDisplay& kind, const dm_module_ops& ops, const char* device, int display);
