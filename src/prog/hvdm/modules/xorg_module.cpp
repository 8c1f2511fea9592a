// Display module that runs an Xorg server with the dummy video driver for
// each station's display: the station's mode, the terminal's keyboard and
// mouse drivers on the station's input endpoints, local clients only and a
// fresh authority cookie. The display bridge mirrors the screen; the server
// reads the keyboard itself.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dm_module.h"
#include "hvxhid.h"
#include "station_display.h"
#include "xorg_config.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kXorgPath = "/usr/lib/xorg/Xorg";
constexpr const char* kConfigFolderFormat = "/var/run/HalvermootDM/xorg-%d";

dm_module_ops g_ops = {};

std::string config_folder(int display) {
    char path[64];
    snprintf(path, sizeof path, kConfigFolderFormat, display);
    return path;
}

// A root-only folder with the configuration and an empty snippet folder, so
// that no host snippet joins in.
bool write_config(const std::string& folder, const std::string& text) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), 0700) != 0) return false;
    if (mkdir((folder + "/conf.d").c_str(), 0700) != 0) return false;
    std::ofstream file(folder + "/xorg.conf", std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

bool launch_xorg(XvfbServer& server, const Resolution& resolution, uint32_t station, int display,
                 const std::string& authority) {
    const std::string folder = config_folder(display);
    if (!write_config(folder, xorg_session_config(resolution, station))) {
        syslog(LOG_ERR, "Xorg module: cannot write the configuration of display :%d", display);
        return false;
    }
    // -noreset: a reset would make the input endpoints anew behind the link's back.
    return server.LaunchServer({kXorgPath, ":" + std::to_string(display), "-config", folder + "/xorg.conf",
                                "-configdir", folder + "/conf.d", "-noreset", "-nolisten", "tcp", "-auth", authority});
}

void xorg_start(const char* device, const char*, const char*, int display) {
    const std::optional<uint32_t> station = station_of(device);
    if (!station) {
        syslog(LOG_ERR, "Xorg module: display :%d is for no station", display);
        return;
    }
    const StationDisplay xorg = {
        "Xorg module",
        [&](XvfbServer& server, const Resolution& resolution, int number, const std::string& authority) {
            return launch_xorg(server, resolution, *station, number, authority);
        },
        {"--keyboard", "driver"},
        [display, id = std::to_string(*station)] {
            std::error_code error;
            fs::remove_all(config_folder(display), error);
            // The drivers remove their FIFOs only when the server unloads
            // them, which its end does not promise.
            for (int type : {HVXHID_KEYBOARD, HVXHID_MOUSE}) {
                char path[HVXHID_PATH_SIZE];
                char message[HVXHID_ERROR_SIZE];
                if (hvxhid_endpoint_path(path, type, id.c_str(), message)) unlink(path);
            }
        },
    };
    run_station_display(xorg, g_ops, device, display);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) dm_module_ops* __dm_init(int, char**) {
    g_ops.start = xorg_start;
    return &g_ops;
}
