#include "bus_display_manager_client.h"

#include <cstdlib>

#include "dm_client.h"

std::optional<std::string> BusDisplayManagerClient::StartDisplay(const std::string& device,
                                                                 const std::string& device_id,
                                                                 const std::string& session_id) {
    char* display = nullptr;
    // Sessions ask for no display mode: the display manager's default module.
    if (!dm_start_display_within(reply_timeout_, device.c_str(), device_id.c_str(), session_id.c_str(), &display,
                                 nullptr)) {
        return std::nullopt;
    }
    std::string text = display ? display : "";
    free(display);
    if (text.empty()) return std::nullopt;
    return text;
}

void BusDisplayManagerClient::StopDisplay(const std::string& display) {
    dm_stop_display_within(reply_timeout_, display.c_str());
}
