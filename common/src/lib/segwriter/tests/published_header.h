// The header of a station segment as the daemon publishes it, for tests
// that take it apart.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kdrv/vdev.h"
#include "segproducer/station_device.h"

// Publishes a station device under key in the current IPC namespace and
// answers a copy of its header; empty when publishing fails.
inline std::vector<uint8_t> PublishedHeader(const VideoDeviceLayout& layout, uint32_t key, uint32_t width,
                                            uint32_t height, uint32_t depth, size_t* mapped_size) {
    VirtualDevice* dev = BuildStationDevice(layout, key, width, height, depth);
    std::vector<uint8_t> header;
    if (dev && vdev_commit(dev) == 0) {
        if (auto* base = static_cast<uint8_t*>(vdev_map(dev))) {
            header.assign(base, base + VDEV_HEADER_SIZE);
            *mapped_size = vdev_get_mapped_size(dev);
        }
    }
    vdev_free(dev);
    return header;
}

inline VdevRecord& RecordOf(std::vector<uint8_t>& header) {
    return reinterpret_cast<VdevHeader*>(header.data())->record;
}
