#include "station_display.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "kdrv/vdev.h"
#include "xvfb_authority.h"

namespace {

constexpr const char* kAuthorityFileFormat = "/var/run/HalvermootDM/%d.Xauthority";
// Mirrors the screen into the station's segment; installed beside the modules.
constexpr const char* kBridgePath = "/usr/lib/sdm/hv-displaybridge";
// Logs the terminal's automatic log-in user in on the display; installed
// beside the bridge.
constexpr const char* kLoginPath = "/usr/lib/sdm/hvlogin";
constexpr int kReadyTimeoutMs = 30000;
constexpr int kStopGraceMs = 5000;

// The resolution of a display whose station has no video segment.
constexpr Resolution kDefaultResolution = {1024, 768, 16, 0};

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
            // X servers take a depth; 32 bits per pixel is depth 24.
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

void emit(const dm_module_ops& ops, int event, int display) {
    char display_id[16];
    snprintf(display_id, sizeof display_id, ":%d", display);
    if (ops.event) ops.event(event, display_id);
}

// The bridge is what brings the screen to the device; a display without it
// still serves its local clients, so a failed start is logged, not fatal.
void start_bridge(const StationDisplay& kind, XvfbServer& server, uint32_t station, int display,
                  const char* authority) {
    const std::string display_id = ":" + std::to_string(display);
    std::vector<std::string> argv = {kBridgePath, "--station", std::to_string(station), "--display", display_id};
    argv.insert(argv.end(), kind.bridge_args.begin(), kind.bridge_args.end());
    const bool started = server.LaunchCompanion(
        argv, {"DISPLAY=" + display_id, std::string("XAUTHORITY=") + authority, "PATH=/usr/bin:/bin"});
    if (!started)
        syslog(LOG_ERR, "%s: cannot start the display bridge of display %s", kind.log_name, display_id.c_str());
}

// The user's session is started once the display serves and the bridge
// runs, as a companion of the server: SIGTERM to the server's group ends the
// session and closes its log-in, within the stop's grace. Without the
// starter installed the display serves as it is.
void start_login(const StationDisplay& kind, XvfbServer& server, int display, const char* authority) {
    if (access(kLoginPath, X_OK) != 0) {
        syslog(LOG_INFO, "%s: no session starter %s; display :%d has no log-in", kind.log_name, kLoginPath, display);
        return;
    }
    const std::string display_id = ":" + std::to_string(display);
    if (!server.LaunchCompanion({kLoginPath, display_id, authority}, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}))
        syslog(LOG_ERR, "%s: cannot start the session starter of display %s", kind.log_name, display_id.c_str());
}

}  // namespace

// Network station ids (serial << 2 | head) use all 32 bits; only 0 names no
// station.
std::optional<uint32_t> station_of(const char* device) {
    if (!device || device[0] < '0' || device[0] > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long station_id = strtoull(device, &end, 10);
    if (errno != 0 || *end != '\0' || station_id == 0 || station_id > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(station_id);
}

Resolution display_resolution(const char* device) {
    if (std::optional<uint32_t> station = station_of(device)) {
        if (std::optional<Resolution> segment = read_segment_resolution(*station)) return *segment;
    }
    return kDefaultResolution;
}

void run_station_display(const StationDisplay& kind, const dm_module_ops& ops, const char* device, int display) {
    XvfbServer server;  // takes SIGTERM from here on
    Resolution resolution = display_resolution(device);
    char authority[64];
    snprintf(authority, sizeof authority, kAuthorityFileFormat, display);
    if (!write_authority_file(authority, display)) {
        syslog(LOG_ERR, "%s: cannot write the authority file of display :%d", kind.log_name, display);
        return;
    }
    if (!kind.launch(server, resolution, display, authority)) {
        syslog(LOG_ERR, "%s: cannot start the server of display :%d", kind.log_name, display);
        if (kind.cleanup) kind.cleanup();
        unlink(authority);
        return;
    }
    XvfbWait outcome = server.Wait(kReadyTimeoutMs);
    if (outcome == XvfbWait::kReady) {
        if (resolution.station != 0) start_bridge(kind, server, resolution.station, display, authority);
        emit(ops, DM_EVENT_STARTED, display);
        // After DisplayStarted, so that the daemon knows the display's session.
        if (resolution.station != 0) start_login(kind, server, display, authority);
        outcome = server.Wait(-1);
    }
    if (outcome == XvfbWait::kTimedOut) syslog(LOG_ERR, "%s: display :%d did not come up", kind.log_name, display);
    server.Stop(kStopGraceMs);
    if (kind.cleanup) kind.cleanup();
    unlink(authority);
    emit(ops, DM_EVENT_STOPPED, display);
}
