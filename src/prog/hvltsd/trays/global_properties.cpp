/*
 * Maps a numeric (group, property) pair to its korrel.conf group and key by a linear scan of a
 * constant table, so a pair is known only if it has a row here. The pair (2, 6) gives securepolicy
 * and DisconnectedSessionTimeout, while (2, 5) gives none.
 */
#include "trays/global_properties.h"

namespace {

struct GlobalProperty {
    uint32_t group;
    int32_t property;
    GlobalPropertyKey key;
};

constexpr const char* kSecurePolicy = "securepolicy";
constexpr const char* kStreaming = "streaming";

// Property 5 of the security group has no key.
constexpr GlobalProperty kGlobalProperties[] = {
    {2, 1, {kSecurePolicy, "DelayUntilShutdown"}},
    {2, 2, {kSecurePolicy, "SendMessagePolicy"}},
    {2, 3, {kSecurePolicy, "ConsoleInTrayMenu"}},
    {2, 4, {kSecurePolicy, "AllowAccessToUsbStorageDevicesAttachedToTerminals"}},
    {2, 6, {kSecurePolicy, "DisconnectedSessionTimeout"}},
    {2, 7, {kSecurePolicy, "DisableWallpaperBitmaps"}},
    {2, 8, {kSecurePolicy, "DisplayLastUserName"}},
    {2, 9, {kSecurePolicy, "KeldUsbPortSupport"}},
    {3, 1, {kStreaming, "streaming"}},
    {3, 2, {kStreaming, "capture"}},
    {3, 3, {kStreaming, "defquality"}},
    {3, 4, {kStreaming, "dynamicquality"}},
};

}  // namespace

std::optional<GlobalPropertyKey> global_property_key(uint32_t group, int32_t property) {
    for (const GlobalProperty& entry : kGlobalProperties) {
        // The copy holds pointers to string literals, which stay valid for the whole run.
        if (entry.group == group && entry.property == property) return entry.key;
    }
    return std::nullopt;
}
