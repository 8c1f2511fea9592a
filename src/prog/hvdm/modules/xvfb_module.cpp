// Display module that runs an Xvfb server for each display, at the
// station's resolution, reachable only through the local socket and with a
// fresh authority cookie.
#include "dm_module.h"
#include "station_display.h"

namespace {

dm_module_ops g_ops = {};

void xvfb_start(const char* device, const char*, const char*, int display) {
    const StationDisplay xvfb = {
        "Xvfb module",
        [](XvfbServer& server, const Resolution& resolution, int number, const std::string& authority) {
            return server.Launch({number, resolution.width, resolution.height, resolution.depth, authority});
        },
        {},
        {},
    };
    run_station_display(xvfb, g_ops, device, display);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) dm_module_ops* __dm_init(int, char**) {
    g_ops.start = xvfb_start;
    return &g_ops;
}
