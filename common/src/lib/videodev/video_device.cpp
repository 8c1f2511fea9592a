/*
 * Builds and publishes a station's video device from its family's layout. CreateVideoDevice runs
 * the sequence: check the screen, build the regions, add modes and state, commit, then create the
 * message queue. Until the commit a failure just frees the device; after it, the device has to be
 * released.
 */
#include "videodev/video_device.h"

#include <cstdio>
#include <string>

#include "kdrv/station_queue.h"
#include "sys/log.h"

namespace {

// Palette formats: indexed goes with depth 8, direct with the other depths.
constexpr uint32_t kPaletteFormatIndexed = 5;
constexpr uint32_t kPaletteFormatDirect = 8;

struct DefaultMode {
    int width;
    int height;
};
constexpr DefaultMode kDefaultModes[] = {{1024, 768}, {1280, 1024}, {1440, 900}};

}  // namespace

bool ScreenFitsVideoDevice(uint32_t model_code, uint32_t width, uint32_t height, uint32_t depth) {
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    if (width == 0 || height == 0 || width > kMaxScreenWidth || height > kMaxScreenHeight) return false;
    // The limit itself is allowed: a pitch of 5120 bytes times 1024 rows is 5242880, exactly the
    // Keld frame buffer, and passes. The product is taken in 64 bits so it cannot wrap.
    const uint64_t bytes = uint64_t{vdev_frame_pitch(width, depth)} * height;
    return bytes <= LayoutOfModel(model_code).frame_buffer_size;
}

// Does not check the screen against the layout; CreateVideoDevice calls ScreenFitsVideoDevice
// before it.
VirtualDevice* BuildVideoDevice(const VideoDeviceLayout& layout, uint32_t key, uint32_t width, uint32_t height,
                                uint32_t depth) {
    VirtualDevice* device = vdev_create(layout.type, layout.segment_size);
    if (!device) return nullptr;

    vdev_set_name(device, std::to_string(key).c_str());
    vdev_set_id(device, key);
    vdev_set_framebuffer(device, layout.frame_buffer_size, width, height, depth);
    // A size of 0 marks a region the family lacks, so its setter is skipped. Keld gets the palette
    // here; Drav gets the extra memory and maximum mode below.
    if (layout.palette.size) {
        vdev_set_palette(device, layout.palette.size, layout.palette.entries,
                         depth == 8 ? kPaletteFormatIndexed : kPaletteFormatDirect);
    }
    if (layout.extra_size) {
        vdev_set_extra_memory(device, layout.extra_size);
        vdev_enable_extra_memory(device, 1);
    }
    if (layout.max_mode.size) {
        vdev_set_max_mode(device, layout.max_mode.size, layout.max_mode.width, layout.max_mode.height,
                          layout.max_mode.bytes_per_pixel);
    }
    for (const RingLayout& ring : layout.rings) vdev_set_ring(device, ring.ring, ring.size, ring.limit);
    const CellMapLayout& cells = layout.cell_map;
    vdev_set_cell_map(device, cells.size, cells.columns, cells.rows, cells.value, cells.cell_pixels, cells.cell_pixels);
    const CursorLayout& cursor = layout.cursor;
    vdev_set_cursor(device, cursor.image_size, cursor.mask_size, cursor.side, cursor.side, cursor.depth);
    return device;
}

void AddVideoDeviceModes(VirtualDevice* device, const uint32_t modes[kVideoDeviceModeCount]) {
    int index = 1;
    for (size_t i = 0; modes && i < kVideoDeviceModeCount; ++i) {
        // Skipped words use up no number: the list 0, 0x07800438, 0, 0x04000300 gives mode 1 as
        // 1920 x 1080 and mode 2 as 1024 x 768.
        if (modes[i] == 0) continue;
        vdev_add_mode(device, index++, static_cast<int>(ModeWordWidth(modes[i])),
                      static_cast<int>(ModeWordHeight(modes[i])));
    }
    // The index moves past 1 once a mode has been added; otherwise the defaults take numbers 1 to
    // 3.
    if (index > 1) return;
    for (const DefaultMode& mode : kDefaultModes) vdev_add_mode(device, index++, mode.width, mode.height);
}

VirtualDevice* CreateVideoDevice(int* queue_id, uint32_t station_id, uint32_t model_code, uint32_t width,
                                 uint32_t height, uint32_t depth, uint16_t auxiliary_value,
                                 const uint32_t modes[kVideoDeviceModeCount], const uint8_t info[VDEV_INFO_SIZE]) {
    const VideoDeviceLayout& layout = LayoutOfModel(model_code);
    const std::string name = std::to_string(station_id);
    HV_LOG(LOG_LEVEL_INFO, "Creating %s(%d) device: %s", layout.family, static_cast<int>(model_code), name.c_str());
    // Set before the first check, so every failure return leaves the caller with -1 and not an old
    // queue id.
    if (queue_id) *queue_id = -1;
    // Station id 0 is SysV's private key: nobody could find the device.
    if (station_id == 0 || !ScreenFitsVideoDevice(model_code, width, height, depth)) {
        HV_LOG(LOG_LEVEL_ERROR, "Video device %s: station or screen %ux%ux%u refused", name.c_str(), width, height,
               depth);
        return nullptr;
    }
    VirtualDevice* device = BuildVideoDevice(layout, station_id, width, height, depth);
    if (!device) return nullptr;

    vdev_set_aux_value(device, auxiliary_value);
    if (info) vdev_set_info(device, info);
    AddVideoDeviceModes(device, modes);
    // The state, modes and other values are set before the commit, so the device is complete when
    // it is published.
    vdev_set_state(device, kVideoDeviceStateNoUser);

    if (vdev_commit(device) != 0) {
        vdev_free(device);
        return nullptr;
    }
    HV_LOG(LOG_LEVEL_INFO, "Created Video device %s / id %d", vdev_get_name(device), vdev_get_segment_id(device));

    // The queue comes after the commit, so a failure here must take back a device that is already
    // published.
    const int queue = station_queue_create(station_id);
    if (queue < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Video device %s: no station queue", name.c_str());
        vdev_release(device);
        return nullptr;
    }
    // Written on success alone; a caller that passes null does not learn the queue id, though the
    // queue is still created.
    if (queue_id) *queue_id = queue;
    return device;
}
