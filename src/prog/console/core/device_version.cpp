/*
 * Splits a build number into three two-digit parts and compares versions part by part, major
 * first.
 */
#include "console/core/device_version.h"

#include <tuple>

DeviceVersion VersionOfBuild(std::uint32_t build_number) {
    // 20317 gives 2, 3 and 17; digits above the sixth are dropped.
    return {static_cast<int>((build_number / 10000) % 100), static_cast<int>((build_number / 100) % 100),
            static_cast<int>(build_number % 100)};
}

bool IsOlderVersion(const DeviceVersion& version, const DeviceVersion& newest) {
    if (!newest.IsKnown()) return false;
    return std::tie(version.major, version.minor, version.patch) < std::tie(newest.major, newest.minor, newest.patch);
}
