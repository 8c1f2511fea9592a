// Opening, attaching and removing a published segment, and the bounds-
// checked reader view of it.
#include <sys/shm.h>

#include <cstring>

#include "kdrv/kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "kdrv/vdev_internal.h"

extern "C" {

// Success proves only that the VdevGlobal part is mapped; anything behind it needs its own bounds
// check, as vdev_record_at does for the record.
VdevHeader* vdev_header_at(void* base, size_t mapped_size) {
    if (!base || mapped_size < sizeof(VdevGlobal)) return nullptr;
    return static_cast<VdevHeader*>(base);
}

VdevRecord* vdev_record_at(void* base, size_t mapped_size) {
    VdevHeader* header = vdev_header_at(base, mapped_size);
    if (!header) return nullptr;
    // The record follows the ring descriptors, however many the header says.
    const uint64_t offset = sizeof(VdevGlobal) + static_cast<uint64_t>(header->global.ring_count) * sizeof(VdevRing);
    // The ring count is read from the segment, so the sum is made in 64 bits and compared with the
    // mapped size before a pointer is formed.
    if (offset + sizeof(VdevRecord) > mapped_size) return nullptr;
    return reinterpret_cast<VdevRecord*>(static_cast<char*>(base) + offset);
}

void* vdev_region_at(void* base, size_t mapped_size, uint32_t offset_words, uint32_t size_bytes) {
    if (!base) return nullptr;
    // Widened before multiplying: 0x40000000 words become 4 GiB and fail the bounds check, where
    // 32-bit arithmetic would wrap to 0.
    const uint64_t start = static_cast<uint64_t>(offset_words) * 4;
    if (start < VDEV_HEADER_SIZE || start + size_bytes > mapped_size) return nullptr;
    return static_cast<char*>(base) + start;
}

VdevCheck vdev_check_header(void* base, size_t mapped_size) {
    VdevHeader* header = vdev_header_at(base, mapped_size);
    return header && header->global.magic == VDEV_HEADER_MAGIC ? VDEV_CHECK_OK : VDEV_CHECK_BAD_HEADER;
}

VdevCheck vdev_check_station_record(void* base, size_t mapped_size, uint32_t width, uint32_t height,
                                    uint32_t bits_per_pixel) {
    const VdevRecord* record = vdev_record_at(base, mapped_size);
    // The magic comes first, since the flags and mode fields mean nothing in a record without it.
    if (!record || record->magic != VDEV_RECORD_MAGIC) return VDEV_CHECK_BAD_RECORD;
    const uint32_t type = record->flags & VDEV_FLAGS_TYPE_MASK;
    if (type != VDEV_BASE_KELD && type != VDEV_BASE_DRAV) return VDEV_CHECK_INCOMPATIBLE;
    if (record->width != width || record->height != height || record->bits_per_pixel != bits_per_pixel)
        return VDEV_CHECK_WRONG_MODE;
    return VDEV_CHECK_OK;
}

VirtualDevice* vdev_open(uint32_t key) {
    if (key == 0) return nullptr;  // IPC_PRIVATE would make a new segment
    // Size 0 and no IPC_CREAT only look up an existing segment. Nothing is attached until
    // vdev_map.
    const int id = shmget(static_cast<key_t>(key), 0, 0);
    if (id < 0) return nullptr;
    VirtualDevice* dev = kdrv::NewDevice(0);
    if (!dev) return nullptr;
    dev->key = key;
    dev->segment_id = id;
    return dev;
}

void* vdev_map(VirtualDevice* dev) {
    if (!dev) return nullptr;
    if (dev->base) return dev->base;
    if (dev->segment_id < 0) return nullptr;
    shmid_ds ds{};
    // shmat does not report a size, so the kernel's figure is taken here; it is the mapped_size
    // the bounds checks need.
    if (shmctl(dev->segment_id, IPC_STAT, &ds) != 0) return nullptr;
    void* base = shmat(dev->segment_id, nullptr, 0);
    // shmat signals failure with -1, not null. The device is still unchanged here, so a later call
    // can try again.
    if (base == reinterpret_cast<void*>(-1)) return nullptr;
    dev->base = base;
    dev->mapped_size = ds.shm_segsz;
    return base;
}

void vdev_unmap(VirtualDevice* dev) {
    if (!dev) return;
    if (dev->base) shmdt(dev->base);
    if (dev->descriptor >= 0) kdrv_sys_ops()->close(dev->descriptor);
    // Clearing these makes a second unmap harmless; the kept segment_id lets vdev_map attach
    // again.
    dev->base = nullptr;
    dev->mapped_size = 0;
    dev->descriptor = -1;
}

void vdev_free(VirtualDevice* dev) {
    if (!dev) return;
    vdev_unmap(dev);
    kdrv::FreeDevice(dev);
}

void vdev_destroy(VirtualDevice* dev) {
    if (!dev) return;
    // Removal only marks the segment; it disappears after the last process detaches. The id must
    // be used before vdev_free gives up the device.
    if (dev->segment_id >= 0) shmctl(dev->segment_id, IPC_RMID, nullptr);
    vdev_free(dev);
}

int vdev_release(VirtualDevice* dev) {
    if (!dev) return 0;
    int32_t slots[VDEV_NODE_SLOTS];
    // Copied out first because vdev_destroy frees dev, which the caller must not use afterwards
    // either.
    memcpy(slots, dev->slots, sizeof slots);
    vdev_destroy(dev);

    int count = 0;
    // Slot 4 names no device that the release owns.
    for (unsigned i = 1; i <= 3; ++i) {
        const int32_t id = slots[i];
        if (id == VDEV_SLOT_NONE) continue;
        // Counts filled slots, not successful removals: with slots 1 and 3 filled and slot 1's
        // device not found, the result is still 2.
        ++count;
        if (i <= 2) {
            InputDeviceInfo* info = input_device_query(id);
            if (info) input_device_destroy(info);
        } else {
            SoundNode* node = sound_node_open(id);
            if (node) sound_device_destroy(node);
        }
    }
    return count;
}

}  // extern "C"
