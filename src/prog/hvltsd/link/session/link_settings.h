// Settings of the device link in korrel.conf. Every value has a built-in
// default, so an installation without them behaves as shipped.
#pragma once

#include <string>

#include "config/config_file.h"

// Group "usb", key "usbip": the absolute path of the USB attach tool.
constexpr const char* kUsbGroup = "usb";
constexpr const char* kUsbipKey = "usbip";
// Group "devicelink": the handshake's time limit in seconds and the number
// of links that may be in their handshake at once.
constexpr const char* kDeviceLinkGroup = "devicelink";
constexpr const char* kHandshakeTimeoutKey = "HandshakeTimeout";
constexpr const char* kHandshakeLimitKey = "HandshakeLimit";
constexpr int kDefaultHandshakeTimeout = 30;
constexpr int kDefaultHandshakeLimit = 32;

struct DeviceLinkSettings {
    std::string usbip_path;
    int handshake_timeout = kDefaultHandshakeTimeout;
    int handshake_limit = kDefaultHandshakeLimit;
};

// Values out of range (a relative tool path, a time limit or count below 1)
// are logged and replaced by the default.
DeviceLinkSettings ReadDeviceLinkSettings(const configFileKorrel& file = configFileKorrel());
