/*
 * Reads the device link's settings and puts the key material they name into use. The helpers
 * quietly take the default for a missing value and log a warning when they replace an unusable
 * one. ApplyKeyMaterialSettings works on the finished settings and has to load the key file before
 * it decides on the check-value marker, because the decision depends on where the material came
 * from.
 */
#include "link/session/link_settings.h"

#include <algorithm>

#include "link/session/usb_attach.h"
#include "linkwire/link_secrets.h"
#include "sys/log.h"

namespace {

int positive_or_default(const configFile& file, const char* group, const char* key, int fallback) {
    int value = 0;
    // Also taken when GetInt cannot deliver a number; no warning is logged then.
    if (!file.GetInt(group, key, &value)) return fallback;
    if (value < 1) {
        HV_LOG(LOG_LEVEL_WARN, "Setting %s/%s = %d is not used, %d instead", group, key, value, fallback);
        return fallback;
    }
    return value;
}

// `fallback` is returned without the check for a leading slash, so it may be empty, but not null.
std::string absolute_path_or_default(const configFile& file, const char* group, const char* key, const char* fallback) {
    std::string path = file.GetString(group, key);
    if (path.empty()) return fallback;
    if (path.front() != '/') {
        HV_LOG(LOG_LEVEL_WARN, "Setting %s/%s is not an absolute path; %s is used", group, key, fallback);
        return fallback;
    }
    return path;
}

// Unset when the key is missing; a value that is no boolean counts as false.
std::optional<bool> optional_bool(const configFile& file, const char* group, const char* key) {
    // GetBool alone could not tell a missing key from one set to false, and the marker's default
    // depends on that difference.
    if (file.GetString(group, key).empty()) return std::nullopt;
    return file.GetBool(group, key);
}

}  // namespace

DeviceLinkSettings ReadDeviceLinkSettings(const configFileKorrel& file) {
    DeviceLinkSettings settings;
    settings.usbip_path = absolute_path_or_default(file, kUsbGroup, kUsbipKey, kDefaultUsbipPath);
    settings.usbip_timeout = positive_or_default(file, kUsbGroup, kUsbipTimeoutKey, kDefaultUsbipTimeout);
    // The empty fallback selects the control node, so a relative path ends there too, after a
    // warning.
    settings.remote_hcd_socket = absolute_path_or_default(file, kUsbGroup, kRemoteHcdSocketKey, "");
    settings.handshake_timeout =
        positive_or_default(file, kDeviceLinkGroup, kHandshakeTimeoutKey, kDefaultHandshakeTimeout);
    settings.handshake_limit = positive_or_default(file, kDeviceLinkGroup, kHandshakeLimitKey, kDefaultHandshakeLimit);
    settings.handshake_limit_per_address =
        positive_or_default(file, kDeviceLinkGroup, kHandshakeLimitPerAddressKey, kDefaultHandshakeLimitPerAddress);
    settings.key_file =
        absolute_path_or_default(file, kDeviceLinkGroup, kKeyFileKey, cryptlib::kDefaultKeyMaterialPath);
    // Left unset when the key is missing, because the default is known only once the key material
    // is loaded.
    settings.check_value_marker = optional_bool(file, kDeviceLinkGroup, kCheckValueMarkerKey);
    settings.autologin_failure_delay =
        positive_or_default(file, kDeviceLinkGroup, kAutologinFailureDelayKey, kDefaultAutologinFailureDelay);
    // The maximum is raised to at least the first delay: a delay of 60 with the default maximum of
    // 30 gives 60.
    settings.autologin_failure_delay_max = std::max(
        settings.autologin_failure_delay,
        positive_or_default(file, kDeviceLinkGroup, kAutologinFailureDelayMaxKey, kDefaultAutologinFailureDelayMax));
    return settings;
}

cryptlib::KeyMaterialLoad ApplyKeyMaterialSettings(const DeviceLinkSettings& settings) {
    const cryptlib::KeyMaterialLoad load = cryptlib::LoadSystemSecret(settings.key_file);
    const bool built_in = load.source == cryptlib::KeyMaterialSource::kBuiltIn;
    // An unset value counts as false here, so the warning comes only when the marker was asked for
    // explicitly.
    if (!built_in && settings.check_value_marker.value_or(false)) {
        HV_LOG(LOG_LEVEL_WARN,
               "Setting %s/%s is ignored: the check-value marker never passes with key material "
               "from %s",
               kDeviceLinkGroup, kCheckValueMarkerKey, settings.key_file.c_str());
    }
    // Here an unset value counts as true: built-in material accepts the marker unless the setting
    // says false, and material from another source does not accept it.
    const bool accepted = built_in && settings.check_value_marker.value_or(true);
    // Called in both cases, so that a refusal is set explicitly instead of relying on the earlier
    // state.
    cryptlib::SetCheckValueMarker(accepted ? std::optional(linkwire::kCheckValueMarker) : std::nullopt);
    if (accepted) {
        HV_LOG(LOG_LEVEL_WARN,
               "Devices may pass the client check by the public check-value marker; set %s/%s "
               "= false to refuse them",
               kDeviceLinkGroup, kCheckValueMarkerKey);
    }
    // The caller gets the load result whatever was decided about the marker.
    return load;
}
