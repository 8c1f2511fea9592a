// Ends a network session's device link through the daemon's terminal service.
#pragma once

#include <cstdint>
#include <memory>

#include "hvapi/api_result.h"

class ISessionDisconnector {
public:
    virtual ~ISessionDisconnector() = default;
    // 0 when the daemon took the request, else -1.
    virtual ApiResult Disconnect(std::uint32_t station_id) = 0;
};

// The daemon's TerminalServer `disconnect` on the system bus.
std::unique_ptr<ISessionDisconnector> MakeBusSessionDisconnector();
