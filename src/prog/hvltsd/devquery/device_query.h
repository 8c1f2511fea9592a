// The identity query that a new session of an older network device makes:
// one information request of the device discovery protocol, and the device's
// firmware text and host name from the reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "clientlib/keld_wire.h"
#include "devquery/udp_io.h"

struct DeviceQueryTarget {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = kKeldDiscoveryPort;
    std::chrono::milliseconds timeout = kUdpIOReplyTimeout;
};

// Asks the device. When it answers with an information reply to this
// request, the device name is cleared; when the reply carries the identity
// block, ", " and the firmware text are added to the version text and the
// device name becomes the device's host name. Any failure, a reply longer
// than its buffer among them, leaves both texts as they were (false).
bool query_device_identity(const DeviceQueryTarget& target, std::string& version_text, std::string& device_name);
