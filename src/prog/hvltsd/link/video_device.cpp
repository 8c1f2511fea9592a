/*
 * Creates a station's video device, sized by model family, and then the message queue that goes
 * with it. CreateVideoDevice refuses an unusable station id or screen first, configures the
 * device, commits it and makes the queue last. Each failure undoes what exists by then, so the
 * caller gets either both or a null pointer with the queue id at -1.
 */
#include "video_device.h"

#include <cstdio>
#include <string>

#include "kdrv/station_queue.h"
#include "sys/log.h"

namespace {

constexpr uint32_t kKeldPaletteSize = 2048;
constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kPaletteFormatIndexed = 5;
constexpr uint32_t kPaletteFormatDirect = 8;
// This is 1920 x 1080 x 4 = 8294400 plus 128, so it has to follow the three limits below.
constexpr uint32_t kDravMaxModeSize = 8294528;
constexpr uint32_t kDravMaxWidth = 1920;
constexpr uint32_t kDravMaxHeight = 1080;
constexpr uint32_t kDravMaxBytesPerPixel = 4;
// Each ring limit lies 4096 below its ring size: 32768 - 28672 here and 16384 - 12288 for the
// small rings.
constexpr uint32_t kCommandRingSize = 32768;
constexpr uint32_t kCommandRingLimit = 28672;
constexpr uint32_t kSmallRingSize = 16384;
constexpr uint32_t kSmallRingLimit = 12288;
constexpr uint32_t kCellMapSize = 61440;
constexpr uint32_t kCellMapValue = 8;
constexpr uint32_t kCursorImageSize = 14336;
constexpr uint32_t kCursorMaskSize = 512;
constexpr uint32_t kCursorSide = 32;
constexpr uint32_t kCursorDepth = 1;
constexpr uint32_t kDeviceStateNoUser = 1;

struct DefaultMode {
    int width;
    int height;
};
constexpr DefaultMode kDefaultModes[] = {{1024, 768}, {1280, 1024}, {1440, 900}};

void add_modes(VirtualDevice* device, const uint32_t modes[kVideoDeviceModeCount]) {
    // Device mode numbers start at 1 and advance only for words in use, so zero words leave no
    // gaps: with entries 0 and 2 filled, the modes become 1 and 2.
    int index = 1;
    for (size_t i = 0; modes && i < kVideoDeviceModeCount; ++i) {
        if (modes[i] == 0) continue;
        // The word 0x04000300, for example, splits into 1024 x 768.
        vdev_add_mode(device, index++, static_cast<int>(ModeWordWidth(modes[i])),
                      static_cast<int>(ModeWordHeight(modes[i])));
    }
    // An index still at 1 means that no mode was added, because the array was null or all zero;
    // the defaults then take numbers 1 to 3.
    if (index > 1) return;
    for (const DefaultMode& mode : kDefaultModes) vdev_add_mode(device, index++, mode.width, mode.height);
}

}  // namespace

bool ScreenFitsVideoDevice(uint32_t model_code, uint32_t width, uint32_t height, uint32_t depth) {
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    if (width == 0 || height == 0 || width > kMaxScreenWidth || height > kMaxScreenHeight) return false;
    // The side limits alone are not enough: 1920 x 1200 at 32 bits needs at least 9216000 bytes,
    // more than either family's frame buffer.
    const uint64_t bytes = uint64_t{vdev_frame_pitch(width, depth)} * height;
    return bytes <= FrameBufferSizeOf(model_code);
}

VirtualDevice* CreateVideoDevice(int* queue_id, uint32_t station_id, uint32_t model_code, uint32_t width,
                                 uint32_t height, uint32_t depth, uint16_t auxiliary_value,
                                 const uint32_t modes[kVideoDeviceModeCount], const uint8_t info[VDEV_INFO_SIZE]) {
    const bool keld = IsKeldModel(model_code);
    const std::string name = std::to_string(station_id);
    HV_LOG(LOG_LEVEL_INFO, "Creating %s(%d) device: %s", keld ? "Keld" : "Drav", static_cast<int>(model_code),
           name.c_str());
    // Set ahead of the checks, so every failing return leaves -1 behind. The pointer itself may be
    // null.
    if (queue_id) *queue_id = -1;
    // Station id 0 is SysV's private key: nobody could find the device.
    if (station_id == 0 || !ScreenFitsVideoDevice(model_code, width, height, depth)) {
        HV_LOG(LOG_LEVEL_ERROR, "Video device %s: station or screen %ux%ux%u refused", name.c_str(), width, height,
               depth);
        return nullptr;
    }
    // Type and segment size follow the same family test that chose the frame buffer limit in the
    // screen check; the two must stay in step.
    VirtualDevice* device =
        vdev_create(keld ? VDEV_TYPE_KELD : VDEV_TYPE_DRAV, keld ? kKeldSegmentSize : kDravSegmentSize);
    if (!device) return nullptr;

    vdev_set_name(device, name.c_str());
    vdev_set_id(device, station_id);
    if (keld) {
        vdev_set_framebuffer(device, kKeldFrameBufferSize, width, height, depth);
        // Only a depth of 8 uses the indexed format; 16, 24 and 32 use the direct one.
        vdev_set_palette(device, kKeldPaletteSize, kPaletteEntries,
                         depth == 8 ? kPaletteFormatIndexed : kPaletteFormatDirect);
    } else {
        vdev_set_framebuffer(device, kDravFrameBufferSize, width, height, depth);
        vdev_set_extra_memory(device, kDravExtraSize);
        vdev_enable_extra_memory(device, 1);
        vdev_set_max_mode(device, kDravMaxModeSize, kDravMaxWidth, kDravMaxHeight, kDravMaxBytesPerPixel);
    }
    vdev_set_ring(device, 1, kCommandRingSize, kCommandRingLimit);
    vdev_set_ring(device, 3, kSmallRingSize, kSmallRingLimit);
    vdev_set_ring(device, 4, kSmallRingSize, kSmallRingLimit);
    vdev_set_cell_map(device, kCellMapSize, kCellMapColumns, kCellMapRows, kCellMapValue, kCellPixels, kCellPixels);
    vdev_set_cursor(device, kCursorImageSize, kCursorMaskSize, kCursorSide, kCursorSide, kCursorDepth);
    vdev_set_aux_value(device, auxiliary_value);
    if (info) vdev_set_info(device, info);
    add_modes(device, modes);
    vdev_set_state(device, kDeviceStateNoUser);

    // Before a successful commit the device is just freed; the queue failure further down needs
    // vdev_release instead.
    if (vdev_commit(device) != 0) {
        vdev_free(device);
        return nullptr;
    }
    HV_LOG(LOG_LEVEL_INFO, "Created Video device %s / id %d", vdev_get_name(device), vdev_get_segment_id(device));

    const int queue = station_queue_create(station_id);
    if (queue < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Video device %s: no station queue", name.c_str());
        vdev_release(device);
        return nullptr;
    }
    // Written only once device and queue both exist.
    if (queue_id) *queue_id = queue;
    return device;
}
