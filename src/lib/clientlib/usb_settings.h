// The USB assignments that the console's USB page writes and the daemon's
// USB mounting reads: "/etc/halvermoot/usb.conf" (one line per assigned port:
// sysfs path, owner code, root hub serial) and the key "usb/default" of
// korrel.conf (the owner when no port assignment matches).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clientlib/usb_conf_line.h"
#include "config/config_file.h"

constexpr const char* kUsbConfPath = "/etc/halvermoot/usb.conf";
constexpr const char* kUsbSysfsPrefix = "/sys/bus/usb/devices/";
// Written in place of the serial when the root hub has none.
constexpr const char* kUsbNoSerial = "no_serial";
constexpr const char* kUsbDefaultGroup = "usb";
constexpr const char* kUsbDefaultKey = "default";

struct UsbPortAssignment {
    std::string sysfs_path;  // begins with kUsbSysfsPrefix and names a port after it
    int owner = 0;           // station id, 0 for the default, or a negative owner code
    std::string serial;
};

// The assignments in file order. A missing file gives none; a line that does
// not hold a port path, a decimal owner and a serial, or repeats an earlier
// line's path, is skipped and logged.
std::vector<UsbPortAssignment> read_usb_conf(const std::string& path = kUsbConfPath);

// The integer of "usb/default", or none when the file, group or key is missing.
std::optional<int> read_usb_default(const std::string& korrel_conf_path = kKorrelConfPath);
