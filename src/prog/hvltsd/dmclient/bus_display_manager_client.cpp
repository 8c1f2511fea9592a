#include "dm_display_manager.h"

#include <cstdlib>

#include "dm_client.h"

std::optional<std::string> DmDisplayManagerClient::StartDisplay(const std::string& device, const std::string& deviceId,
                                                                const std::string& sessionId) {
    char* display = nullptr;
    // Sessions ask for no display mode: the display manager's default module.
    if (!dm_start_display(device.c_str(), deviceId.c_str(), sessionId.c_str(), &display, nullptr)) return std::nullopt;
    std::string text = display ? display : "";
    free(display);
    if (text.empty()) return std::nullopt;
    return text;
}

void DmDisplayManagerClient::StopDisplay(const std::string& display) { dm_stop_display(display.c_str()); }
