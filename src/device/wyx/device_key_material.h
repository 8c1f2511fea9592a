// The installation's device-link key material on the device. A device and
// its servers share the system secret S, the MD5 digest of that material;
// an installation that put its own material on the server puts the same
// into this root-only file on its devices. Without the file the built-in
// material serves, as on the server; a file that is there but unfit stops
// the device rather than fall back.
#pragma once

#include <string>

namespace wyx {

constexpr const char* kDeviceKeyMaterialPath = "/etc/wyx/devlink.key";

enum class DeviceKeySource {
    kBuiltIn,    // no key file
    kInstalled,  // S from the key file
    kRefused,    // a key file that cannot be trusted or read
};

struct DeviceKeyLoad {
    DeviceKeySource source = DeviceKeySource::kBuiltIn;
    std::string reason;  // why a key file was refused
};

// Reads the file at `path` (checked as the server checks its own) and,
// when it is installed, makes its digest the device's system secret.
DeviceKeyLoad load_device_key_material(const std::string& path = kDeviceKeyMaterialPath);

}  // namespace wyx
