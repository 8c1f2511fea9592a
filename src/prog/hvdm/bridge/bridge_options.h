// Command line of the display bridge:
//   hv-displaybridge --station <id> --display :<n> [--keyboard relay|driver]
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct BridgeOptions {
    uint32_t station = 0;  // the segment's key; never 0 (IPC_PRIVATE)
    std::string display;   // ":<n>", a local display only
    // Replays the station's keyboard records through XTEST; off when the
    // server reads them itself through its input driver.
    bool relay_keyboard = true;
};

std::optional<BridgeOptions> ParseBridgeOptions(int argc, const char* const* argv, std::string* error);
