/*
 * Keeps two process-wide defaults, the display manager client and the video device factory, behind
 * one mutex. The getters return copies, so a caller can go on using what it got after a setter has
 * replaced it. With no client set, or after null was set, the getter installs a fallback that
 * refuses displays. An unset factory comes back empty and must be tested before it is called.
 */
#include "session/session_services.h"

#include <mutex>

#include "sys/log.h"

namespace {

// Until the daemon wires the display manager, no display can be started.
class NoDisplayManager final : public IDisplayManagerClient {
public:
    std::optional<std::string> StartDisplay(const std::string& device, const std::string&,
                                            const std::string&) override {
        HV_LOG(LOG_LEVEL_ERROR, "No display manager for %s", device.c_str());
        return std::nullopt;
    }
    void StopDisplay(const std::string&) override {}
};

std::mutex g_defaultsLock;
std::shared_ptr<IDisplayManagerClient> g_displayManager;
VideoDeviceFactory g_videoDeviceFactory;

}  // namespace

std::shared_ptr<IDisplayManagerClient> default_display_manager_client() {
    std::lock_guard guard(g_defaultsLock);
    if (!g_displayManager) g_displayManager = std::make_shared<NoDisplayManager>();
    return g_displayManager;
}

void set_default_display_manager_client(std::shared_ptr<IDisplayManagerClient> client) {
    std::lock_guard guard(g_defaultsLock);
    g_displayManager = std::move(client);
}

VideoDeviceFactory default_video_device_factory() {
    std::lock_guard guard(g_defaultsLock);
    return g_videoDeviceFactory;
}

void set_default_video_device_factory(VideoDeviceFactory factory) {
    std::lock_guard guard(g_defaultsLock);
    g_videoDeviceFactory = std::move(factory);
}
