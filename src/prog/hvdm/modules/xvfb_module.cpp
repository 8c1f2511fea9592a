// Display module that runs an Xvfb server for each display, at the
// station's resolution, reachable only through the local socket and with a
// fresh authority cookie.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dm_module.h"
#include "xvfb_authority.h"
#include "xvfb_server.h"

namespace {

constexpr const char* kAuthorityFileFormat = "/var/run/HalvermootDM/%d.Xauthority";
constexpr int kReadyTimeoutMs = 30000;
constexpr int kStopGraceMs = 5000;

struct Resolution {
    int width;
    int height;
    int depth;
};
// The resolution of a display whose station has no video segment.
constexpr Resolution kDefaultResolution = {1024, 768, 16};

dm_module_ops g_ops = {};

// The station's current mode from its virtual video segment (width, height
// and depth at offsets 0x12C, 0x130 and 0x134). The kernel-driver client
// that opens the segment is not linked into this module yet, so every
// station gets the default resolution until it is.
std::optional<Resolution> read_segment_resolution(int station_id) {
    (void)station_id;
    return std::nullopt;
}

Resolution display_resolution(const char* device) {
    char* end = nullptr;
    long station_id = strtol(device ? device : "", &end, 10);
    if (end && *end == '\0' && station_id > 0 && station_id <= 0xFFFF) {
        if (std::optional<Resolution> segment = read_segment_resolution(static_cast<int>(station_id))) return *segment;
    }
    return kDefaultResolution;
}

void emit(int event, int display) {
    char display_id[16];
    snprintf(display_id, sizeof display_id, ":%d", display);
    if (g_ops.event) g_ops.event(event, display_id);
}

void xvfb_start(const char* device, const char*, const char*, int display) {
    XvfbServer server;  // takes SIGTERM from here on
    Resolution resolution = display_resolution(device);
    char authority[64];
    snprintf(authority, sizeof authority, kAuthorityFileFormat, display);
    if (!write_authority_file(authority, display)) {
        syslog(LOG_ERR, "Xvfb module: cannot write the authority file of display :%d", display);
        return;
    }
    if (!server.Launch({display, resolution.width, resolution.height, resolution.depth, authority})) {
        syslog(LOG_ERR, "Xvfb module: cannot start the server of display :%d", display);
        unlink(authority);
        return;
    }
    XvfbWait outcome = server.Wait(kReadyTimeoutMs);
    if (outcome == XvfbWait::kReady) {
        emit(DM_EVENT_STARTED, display);
        outcome = server.Wait(-1);
    }
    if (outcome == XvfbWait::kTimedOut) syslog(LOG_ERR, "Xvfb module: display :%d did not come up", display);
    server.Stop(kStopGraceMs);
    unlink(authority);
    emit(DM_EVENT_STOPPED, display);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) dm_module_ops* __dm_init(int, char**) {
    g_ops.start = xvfb_start;
    return &g_ops;
}
