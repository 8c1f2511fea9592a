// Settings of the device link in korrel.conf. Every value has a built-in
// default, so an installation without them behaves as shipped.
#pragma once

#include <optional>
#include <string>

#include "cryptlib/system_secret.h"

#include "config/config_file.h"

// Group "usb", key "usbip": the absolute path of the USB attach tool.
constexpr const char* kUsbGroup = "usb";
constexpr const char* kUsbipKey = "usbip";
// Group "usb": the seconds the attach tool may run before its process group is killed.
constexpr const char* kUsbipTimeoutKey = "UsbipTimeout";
constexpr int kDefaultUsbipTimeout = 10;
// Group "usb": the absolute path of a UNIX socket on which a user-space USB
// host controller is served in place of the driver's control node; unset:
// the control node.
constexpr const char* kRemoteHcdSocketKey = "RemoteHcdSocket";
// Group "devicelink": the handshake's time limit in seconds and the number
// of links that may be in their handshake at once.
constexpr const char* kDeviceLinkGroup = "devicelink";
constexpr const char* kHandshakeTimeoutKey = "HandshakeTimeout";
constexpr const char* kHandshakeLimitKey = "HandshakeLimit";
// The same count for the links of one peer address.
constexpr const char* kHandshakeLimitPerAddressKey = "HandshakeLimitPerAddress";
constexpr int kDefaultHandshakeLimitPerAddress = 8;
constexpr int kDefaultHandshakeTimeout = 30;
constexpr int kDefaultHandshakeLimit = 32;
// The absolute path of the root-only file with the key material, and
// whether a check value may pass by the public marker (never while the key
// file's material is in use; by default while the built-in one is).
constexpr const char* kKeyFileKey = "KeyFile";
constexpr const char* kCheckValueMarkerKey = "CheckValueMarker";
// Seconds a failed automatic log-in check delays the next one of the same
// station or peer address, doubling per failure up to the maximum.
constexpr const char* kAutologinFailureDelayKey = "AutologinFailureDelay";
constexpr const char* kAutologinFailureDelayMaxKey = "AutologinFailureDelayMax";
constexpr int kDefaultAutologinFailureDelay = 1;
constexpr int kDefaultAutologinFailureDelayMax = 30;

struct DeviceLinkSettings {
    std::string usbip_path;
    int handshake_timeout = kDefaultHandshakeTimeout;
    int handshake_limit = kDefaultHandshakeLimit;
    int usbip_timeout = kDefaultUsbipTimeout;
    int handshake_limit_per_address = kDefaultHandshakeLimitPerAddress;
    std::string key_file = cryptlib::kDefaultKeyMaterialPath;
    std::optional<bool> check_value_marker;  // unset: the default
    int autologin_failure_delay = kDefaultAutologinFailureDelay;
    int autologin_failure_delay_max = kDefaultAutologinFailureDelayMax;
    std::string remote_hcd_socket = {};  // empty: the control node
};

// Loads the key material the settings name and sets the check-value marker
// for that material; logs the outcome. Runs once in each link process,
// before its handshake.
cryptlib::KeyMaterialLoad ApplyKeyMaterialSettings(const DeviceLinkSettings& settings);

// Values out of range (a relative tool path, a time limit or count below 1)
// are logged and replaced by the default.
DeviceLinkSettings ReadDeviceLinkSettings(const configFileKorrel& file = configFileKorrel());
