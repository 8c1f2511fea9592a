// Video devices built the way the daemon builds them for its two device
// families, so the tests see the sizes and placement the system uses.
#pragma once

#include <cstdint>
#include <string>

#include "kdrv/vdev.h"

enum class Family { Keld, Drav };

struct DeviceSizes {
    uint32_t segment;
    uint32_t framebuffer;
};

inline DeviceSizes SizesOf(Family family)
{
    return family == Family::Keld ? DeviceSizes{5439488, 5242880} : DeviceSizes{18100352, 6291456};
}

// Sets every region of the family on a fresh device; the caller commits.
inline VirtualDevice* BuildStationDevice(Family family, uint32_t key, uint32_t width,
                                         uint32_t height, uint32_t depth, uint32_t segment_size = 0)
{
    const DeviceSizes sizes = SizesOf(family);
    VirtualDevice* dev = vdev_create(family == Family::Keld ? VDEV_TYPE_KELD : VDEV_TYPE_DRAV,
                                     segment_size ? segment_size : sizes.segment);
    if (!dev) return nullptr;
    vdev_set_name(dev, std::to_string(key).c_str());
    vdev_set_id(dev, key);
    vdev_set_framebuffer(dev, sizes.framebuffer, width, height, depth);
    if (family == Family::Keld) {
        vdev_set_palette(dev, 2048, 256, depth == 8 ? 5 : 8);
    } else {
        vdev_set_extra_memory(dev, 3317760);
        vdev_enable_extra_memory(dev, 1);
        vdev_set_max_mode(dev, 8294528, 1920, 1080, 4);
    }
    vdev_set_ring(dev, 1, 32768, 28672);
    vdev_set_ring(dev, 3, 16384, 12288);
    vdev_set_ring(dev, 4, 16384, 12288);
    vdev_set_cell_map(dev, 61440, 240, 150, 8, 8, 8);
    vdev_set_cursor(dev, 14336, 512, 32, 32, 1);
    vdev_add_mode(dev, 1, 1024, 768);
    vdev_add_mode(dev, 2, 1280, 1024);
    vdev_add_mode(dev, 3, 1440, 900);
    vdev_set_state(dev, 1);
    return dev;
}
