/*
 * Checks the station id or the node path of a device record, depending on its type, and answers
 * with a reason for refusal or nullptr.
 */
#include "session/device_node_rules.h"

#include <sys/stat.h>

#include "records/identity.h"
#include "records/text_field.h"

bool pci_station_id_valid(uint32_t station_id) {
    // The low four bits give 0..14 once 0 is ruled out.
    return pci_card_of(station_id) >= 0 && pci_station_of(station_id) >= 0;
}

bool usb_node_path_allowed(const std::string& path, const std::string& device_dir) {
    // The added slash keeps out siblings that merely begin alike: for the folder "/dev/a" the path
    // "/dev/ab" does not match "/dev/a/".
    const std::string prefix = device_dir + "/";
    if (device_dir.empty() || device_dir[0] != '/' || path.compare(0, prefix.size(), prefix) != 0) return false;
    if (path.find("/../") != std::string::npos || path.ends_with("/..")) return false;
    struct stat status {};
    // lstat looks at the last component itself, so a symbolic link fails the character device test
    // even when it points to one.
    return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

const char* device_record_refusal(const DeviceRecord& record, const std::string& device_dir) {
    switch (record.device_type) {
    case DEVICE_TYPE_PCI_STATION:
        return pci_station_id_valid(record.station_id) ? nullptr : "its station id names no station of a card";
    case DEVICE_TYPE_USB_BOX:
        return usb_node_path_allowed(read_text_field(record.node_path), device_dir)
                   ? nullptr
                   : "its node is no character device under the device folder";
    default: return nullptr;
    }
}
