// Firmware versions of the network devices as the device lists compare
// them: a build number of the form MMmmpp.
#pragma once

#include <cstdint>

struct DeviceVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    bool IsKnown() const { return major != 0 || minor != 0 || patch != 0; }
    bool operator==(const DeviceVersion&) const = default;
};

DeviceVersion VersionOfBuild(std::uint32_t build_number);
// Whether `version` is older than `newest`; nothing is older than an
// unknown newest version (all three parts zero).
bool IsOlderVersion(const DeviceVersion& version, const DeviceVersion& newest);
