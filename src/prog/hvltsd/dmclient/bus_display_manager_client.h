// The display manager over the system bus: each request is one call of the
// display-manager client, bounded by the reply time-out given here.
#pragma once

#include "display_manager_client.h"

class BusDisplayManagerClient final : public IDisplayManagerClient {
public:
    explicit BusDisplayManagerClient(std::chrono::milliseconds reply_timeout = kDmReplyTimeout)
        : reply_timeout_(reply_timeout) {}

    std::optional<std::string> StartDisplay(const std::string& device, const std::string& device_id,
                                            const std::string& session_id) override;
    void StopDisplay(const std::string& display) override;

private:
    std::chrono::milliseconds reply_timeout_;
};
