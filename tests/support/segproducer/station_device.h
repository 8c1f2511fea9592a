// Video devices built the way the daemon builds them for its two device
// families, so the tests see the sizes and placement the system uses.
#pragma once

#include <cstdint>

#include "kdrv/vdev.h"
#include "videodev/video_device.h"

// Every region of the layout, the default modes and a fresh state on an
// unpublished device; the caller commits.
inline VirtualDevice* BuildStationDevice(const VideoDeviceLayout& layout, uint32_t key, uint32_t width, uint32_t height,
                                         uint32_t depth) {
    VirtualDevice* dev = BuildVideoDevice(layout, key, width, height, depth);
    if (!dev) return nullptr;
    AddVideoDeviceModes(dev, nullptr);
    vdev_set_state(dev, kVideoDeviceStateNoUser);
    return dev;
}
