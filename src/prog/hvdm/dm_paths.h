// Fixed places of the display manager.
#pragma once

// Holds the daemon's log identity, process title and file locations. Every path but "dm.conf" is
// absolute; that one depends on the working directory, and hvdm_main lists it ahead of
// kDmConfigPath.
constexpr const char* kDmLogIdent = "Display Manager";
constexpr const char* kDmLocalConfigPath = "dm.conf";
constexpr const char* kDmConfigPath = "/etc/halvermoot/dm.conf";
constexpr const char* kDefaultDisplayManagerPath = "/etc/X11/default-display-manager";
constexpr const char* kDmPidFilePath = "/var/run/display-manager";
constexpr const char* kDmLogFilePath = "/var/log/dm.log";
constexpr const char* kDmWorkingDirectory = "/var/run/HalvermootDM";
constexpr const char* kDmModuleDirectory = "/usr/lib/sdm";
constexpr const char* kDmProcessTitle = "Halvermoot Display Manager";
