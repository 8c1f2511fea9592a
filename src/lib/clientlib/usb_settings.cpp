/*
 * Loads the USB port assignments and the default owner for code that acts on them. Each line goes
 * through a chain of checks, and only one that passes them all becomes an entry; the others are
 * logged.
 */
#include "clientlib/usb_settings.h"

#include <algorithm>

#include "clientlib/usb_conf_line.h"
#include "sys/log.h"

std::vector<UsbPortAssignment> read_usb_conf(const std::string& path) {
    std::vector<UsbPortAssignment> entries;
    const std::string prefix = kUsbSysfsPrefix;
    for_each_usb_conf_line(path, [&](int number, const UsbConfLine& line) {
        // Tested first, because an overlong line has no fields and would otherwise be logged as no
        // assignment. The next test asks for all three fields, which is stricter than
        // usb_conf_lookup, where path and code are enough.
        if (line.too_long) {
            HV_LOG(LOG_LEVEL_WARN, "%s line %d is longer than %zu characters, ignored", path.c_str(), number,
                   kUsbConfLineMax);
        } else if (line.fields < 3 || line.path.size() <= prefix.size() ||
                   line.path.compare(0, prefix.size(), prefix) != 0) {
            HV_LOG(LOG_LEVEL_WARN, "%s line %d is no USB port assignment, ignored", path.c_str(), number);
        } else if (std::any_of(entries.begin(), entries.end(),
                               [&](const auto& e) { return e.sysfs_path == line.path; })) {
            // Every reader of the file takes the first line of a path.
            HV_LOG(LOG_LEVEL_WARN, "%s line %d repeats the port %s, ignored", path.c_str(), number, line.path.c_str());
        } else {
            entries.push_back({line.path, line.code, line.serial});
        }
        // A refused line does not end the scan; the lines after it are still read.
        return true;
    });
    return entries;
}

std::optional<int> read_usb_default(const std::string& korrel_conf_path) {
    int value = 0;
    if (!configFileKorrel(korrel_conf_path).GetInt(kUsbDefaultGroup, kUsbDefaultKey, &value)) return std::nullopt;
    return value;
}
