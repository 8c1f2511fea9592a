// The display manager as sessions reach it in the daemon: the two requests
// of the display-manager client over the system bus.
#pragma once

#include "session/session_services.h"

class DmDisplayManagerClient final : public IDisplayManagerClient {
public:
    std::optional<std::string> StartDisplay(const std::string& device, const std::string& deviceId,
                                            const std::string& sessionId) override;
    void StopDisplay(const std::string& display) override;
};
