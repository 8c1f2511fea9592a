// What the device list pages read of one session of the Sessions page's
// table (posted with event 1125) to show which device runs which session.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct DeviceSession {
    std::uint32_t serial_number = 0;  // of the session's device
    std::uint32_t head_number = 0;    // Z610 heads 1 to 3, else 0
    std::uint32_t station_id = 0;
    std::uint32_t session_number = 0;
    QString user_name;
};

// Reads one value of the session table; none skips the value. The pages'
// default reads each value as a `const DeviceSession*`.
using DeviceSessionReader = std::function<std::optional<DeviceSession>(const void* value)>;
