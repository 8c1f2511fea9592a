// The firmware images of the network devices in the boot folder.
#pragma once

#include "console/core/device_version.h"

#include <QString>

// Where the boot server takes its images from.
inline constexpr const char* kBootFolder = "/usr/share/halvermoot/boot/";
// Name filters of the P610 and Z610 images and the lengths of their
// suffixes.
inline constexpr const char* kP610FirmwarePattern = "p610_FW_ver_*.tar.gz";
inline constexpr int kP610FirmwareSuffix = 7;
inline constexpr const char* kZ610FirmwarePattern = "Z610_FW_ver_*.tar";
inline constexpr int kZ610FirmwareSuffix = 4;

// The greatest version among the names in `folder` that match `pattern`,
// read as "<model>_FW_ver_<major>_<minor>_<build><suffix>"; names that do
// not read so are ignored. All zero when none does.
DeviceVersion FindFirmwareFiles(const QString& folder, const QString& pattern, int suffix_length);

// The version of one name as FindFirmwareFiles reads it, or none.
bool ReadFirmwareVersion(const QString& name, int suffix_length, DeviceVersion* version);
