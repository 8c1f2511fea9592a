// The session start of a link process: once the handshake has accepted the
// device, the daemon creates and starts the device's session, the link
// carries its traffic, the display manager starts its X display, and when
// the link ends the session is stopped again.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "config/autologin.h"
#include "display_manager_client.h"
#include "link/framing/device_connection.h"
#include "link/session/autologin_failures.h"
#include "link/session/link_settings.h"
#include "link/session/station_link.h"
#include "linkwire/client_descriptor.h"
#include "netapi/client/cli_tcp.h"
#include "netapi/message.h"

// The daemon's answers to CREATE up to this one (unsigned) are successes.
constexpr uint32_t kCreateSessionLastSuccess = 0x30FFFF;
// Results of the session start besides the daemon's codes.
constexpr int kStartFailedEarly = 1;  // nothing was created
constexpr int kStartFailed = -1;
// The code shown to a device whose station number or screen is refused.
constexpr int32_t kStartRefusedDevice = static_cast<int32_t>(0xC000000D);

constexpr const char* kTextInternalError = "TS ERROR - INTERNAL SERVER ERROR";
constexpr const char* kTextServerTimeout = "TS ERROR - SERVER TIMEOUT !";
constexpr const char* kTextUnknownErrorFormat = "TS ERROR - UNKNOWN ERROR (%08x)";
constexpr const char* kTextDisplayFailed = "TS ERROR - STARTING DISPLAY HAS FAILED !";

struct SessionStartSettings {
    std::string netapi_address = "127.0.0.1";
    int netapi_port = kNetApiPort;
    std::chrono::milliseconds netapi_timeout = kCliTcpReplyTimeout;
    AutologinPaths autologin;
    std::string autologin_failure_folder = kAutologinFailureFolder;
    DeviceLinkSettings link;
    StationLinkOptions station;
    // After a failure report the device should close; past this the link
    // is stopped by itself.
    std::chrono::milliseconds failure_link_wait{10000};
};

// The text shown for a failure code.
std::string UnknownErrorText(int32_t result);

// DeviceConnection::StartSession reports every failure to the device as a
// "TS ERROR" text.
