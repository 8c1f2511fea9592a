// Ends a network session's device link through the daemon's terminal service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "hvapi/api_result.h"

class ISessionDisconnector {
public:
    virtual ~ISessionDisconnector() = default;
    // Sends the request and returns at once: a hung daemon must not hold the
    // window. `done` runs later on the caller's thread with 0 when the daemon
    // took the request, else -1; never after the disconnector is gone.
    virtual void Disconnect(std::uint32_t station_id, std::function<void(ApiResult)> done) = 0;
};

// The daemon's TerminalServer `disconnect` on the system bus.
std::unique_ptr<ISessionDisconnector> MakeBusSessionDisconnector();
