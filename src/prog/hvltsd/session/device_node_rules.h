// Which driver nodes a PCI station or a USB box may name. Root opens these
// nodes for the session, so a device record is checked before it becomes one.
#pragma once

#include <cstdint>
#include <string>

#include "records/device_record.h"

// Card (id >> 4) - 1 from 0, station (id AND 15) - 1 in 0..14: the numbers
// of the station's "/dev/hvvideo%lu_%lu".
bool pci_station_id_valid(uint32_t station_id);

// An absolute path of a character device under `device_dir`, the last
// component not a link and no ".." on the way.
bool usb_node_path_allowed(const std::string& path, const std::string& device_dir);

// Why a record of a PCI station or a USB box is refused; nullptr when it is
// acceptable (and for every other device type).
const char* device_record_refusal(const DeviceRecord& record, const std::string& device_dir);
