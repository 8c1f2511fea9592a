// The device record behind the opaque VirtualDevice handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdrv/vdev.h"

struct VirtualDevice {
    char* name;
    uint32_t key;
    int segment_id;       // -1 = none: SysV ids start at 0
    int descriptor;       // -1 = none
    void* base;           // null = not attached
    size_t mapped_size;   // bytes attached at base
    uint32_t size;        // segment size asked for at creation
    VdevHeader* builder;  // header image from creation until publication
    // Companion device ids as the device was built with them: the release
    // destroys these, never what the segment's owner may have written.
    int32_t slots[VDEV_NODE_SLOTS];
};

namespace kdrv {

// A device record with no segment, no descriptor, no companions and name
// "0"; null when memory runs out.
VirtualDevice* NewDevice(uint32_t size);
void FreeDevice(VirtualDevice* dev);

}  // namespace kdrv
