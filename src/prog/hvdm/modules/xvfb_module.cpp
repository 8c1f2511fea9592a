// Display module that runs an Xvfb server for each display, at the
// station's resolution, reachable only through the local socket and with a
// fresh authority cookie.
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dm_module.h"
#include "kdrv/vdev.h"
#include "xvfb_authority.h"
#include "xvfb_server.h"

namespace {

constexpr const char* kAuthorityFileFormat = "/var/run/HalvermootDM/%d.Xauthority";
// Mirrors the screen into the station's segment; installed beside the modules.
constexpr const char* kBridgePath = "/usr/lib/sdm/hv-displaybridge";
constexpr int kReadyTimeoutMs = 30000;
constexpr int kStopGraceMs = 5000;

struct Resolution {
    int width;
    int height;
    int depth;
    uint32_t station;  // the station whose segment gave the mode; 0 = none
};
// The resolution of a display whose station has no video segment.
constexpr Resolution kDefaultResolution = {1024, 768, 16, 0};

dm_module_ops g_ops = {};

// The station's current mode from its virtual video segment; nothing when
// the station has no segment or the segment does not hold a usable mode.
std::optional<Resolution> read_segment_resolution(uint32_t station_id) {
    VirtualDevice* device = vdev_open(station_id);
    if (!device) return std::nullopt;
    std::optional<Resolution> resolution;
    if (void* base = vdev_map(device)) {
        const VdevRecord* record = vdev_record_at(base, vdev_get_mapped_size(device));
        if (record && record->width >= 320 && record->width <= 8192 && record->height >= 200 &&
            record->height <= 8192) {
            // Xvfb takes a depth; 32 bits per pixel is depth 24.
            int depth = record->bits_per_pixel == 32 ? 24 : static_cast<int>(record->bits_per_pixel);
            if (depth == 8 || depth == 16 || depth == 24) {
                resolution =
                    Resolution{static_cast<int>(record->width), static_cast<int>(record->height), depth, station_id};
            }
        }
    }
    vdev_free(device);
    return resolution;
}

// Network station ids (serial << 2 | head) use all 32 bits; only 0 names no
// station.
Resolution display_resolution(const char* device) {
    if (!device || device[0] < '0' || device[0] > '9') return kDefaultResolution;
    char* end = nullptr;
    errno = 0;
    const unsigned long long station_id = strtoull(device, &end, 10);
    if (errno == 0 && *end == '\0' && station_id > 0 && station_id <= UINT32_MAX) {
        if (std::optional<Resolution> segment = read_segment_resolution(static_cast<uint32_t>(station_id)))
            return *segment;
    }
    return kDefaultResolution;
}

void emit(int event, int display) {
    char display_id[16];
    snprintf(display_id, sizeof display_id, ":%d", display);
    if (g_ops.event) g_ops.event(event, display_id);
}

// The bridge is what brings the screen to the device; a display without it
// still serves its local clients, so a failed start is logged, not fatal.
void start_bridge(XvfbServer& server, uint32_t station, int display, const char* authority) {
    const std::string display_id = ":" + std::to_string(display);
    const bool started =
        server.LaunchCompanion({kBridgePath, "--station", std::to_string(station), "--display", display_id},
                               {"DISPLAY=" + display_id, std::string("XAUTHORITY=") + authority, "PATH=/usr/bin:/bin"});
    if (!started) syslog(LOG_ERR, "Xvfb module: cannot start the display bridge of display %s", display_id.c_str());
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
        if (resolution.station != 0) start_bridge(server, resolution.station, display, authority);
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
