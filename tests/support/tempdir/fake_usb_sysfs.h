// A sysfs USB tree under a test's folder: a node is a directory below
// "<root>/sys/bus/usb/devices/" holding its attribute files.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "temp_dir.h"

inline constexpr const char* kFakeUsbBus = "/sys/bus/usb/devices/";

// Makes `path` (relative to the bus folder, "usb2/2-1") with one file per
// attribute; an attribute name may hold a sub-folder ("input:event7/dev").
inline void add_fake_usb_node(const std::string& root, const std::string& path,
                              const std::map<std::string, std::string>& attributes) {
    const std::string dir = root + kFakeUsbBus + path;
    std::filesystem::create_directories(dir);
    for (const auto& [name, text] : attributes) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        write_text(dir + "/" + name, text);
    }
}
