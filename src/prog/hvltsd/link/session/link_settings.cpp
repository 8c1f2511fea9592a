#include "link/session/link_settings.h"

#include "sys/log.h"
#include "link/session/usb_attach.h"

namespace {

int positive_or_default(const configFile& file, const char* group, const char* key, int fallback) {
    int value = 0;
    if (!file.GetInt(group, key, &value)) return fallback;
    if (value < 1) {
        HV_LOG(LOG_LEVEL_WARN, "Setting %s/%s = %d is not used, %d instead", group, key, value, fallback);
        return fallback;
    }
    return value;
}

}  // namespace

DeviceLinkSettings ReadDeviceLinkSettings(const configFileKorrel& file) {
    DeviceLinkSettings settings;
    settings.usbip_path = file.GetString(kUsbGroup, kUsbipKey);
    if (settings.usbip_path.empty()) {
        settings.usbip_path = kDefaultUsbipPath;
    } else if (settings.usbip_path.front() != '/') {
        HV_LOG(LOG_LEVEL_WARN, "Setting %s/%s is not an absolute path; %s is used", kUsbGroup, kUsbipKey,
               kDefaultUsbipPath);
        settings.usbip_path = kDefaultUsbipPath;
    }
    settings.usbip_timeout = positive_or_default(file, kUsbGroup, kUsbipTimeoutKey, kDefaultUsbipTimeout);
    settings.handshake_timeout = positive_or_default(file, kDeviceLinkGroup, kHandshakeTimeoutKey, kDefaultHandshakeTimeout);
    settings.handshake_limit = positive_or_default(file, kDeviceLinkGroup, kHandshakeLimitKey, kDefaultHandshakeLimit);
    settings.handshake_limit_per_address =
        positive_or_default(file, kDeviceLinkGroup, kHandshakeLimitPerAddressKey, kDefaultHandshakeLimitPerAddress);
    return settings;
}
