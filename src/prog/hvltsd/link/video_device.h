// A network station's video device and message queue, as the daemon makes
// them when it adds the station's session. Two device families: the older
// Keld devices (model code up to 1000) with a palette, and the Drav devices
// with a stream area and a larger frame buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdrv/vdev.h"

constexpr uint32_t kKeldModelMax = 1000;
constexpr size_t kVideoDeviceModeCount = 20;

constexpr uint32_t kKeldSegmentSize = 5439488;
constexpr uint32_t kKeldFrameBufferSize = 5242880;
constexpr uint32_t kDravSegmentSize = 18100352;
constexpr uint32_t kDravFrameBufferSize = 6291456;
constexpr uint32_t kDravExtraSize = 3317760;

// The cell map holds at most this many 8 x 8 cells, which bounds the screen.
constexpr uint32_t kCellMapColumns = 240;
constexpr uint32_t kCellMapRows = 150;
constexpr uint32_t kCellPixels = 8;
constexpr uint32_t kMaxScreenWidth = kCellMapColumns * kCellPixels;  // 1920
constexpr uint32_t kMaxScreenHeight = kCellMapRows * kCellPixels;    // 1200

inline bool IsKeldModel(uint32_t model_code) { return model_code <= kKeldModelMax; }
inline uint32_t FrameBufferSizeOf(uint32_t model_code) {
    return IsKeldModel(model_code) ? kKeldFrameBufferSize : kDravFrameBufferSize;
}

// Whether a screen of this size and depth fits the cell map and the frame
// buffer of the model's video device (rows at the frame-buffer pitch).
bool ScreenFitsVideoDevice(uint32_t model_code, uint32_t width, uint32_t height, uint32_t depth);

// Mode words of a device: (width << 16) | height, 12 bits each.
inline uint32_t ModeWordWidth(uint32_t word) { return (word >> 16) & 0xFFF; }
inline uint32_t ModeWordHeight(uint32_t word) { return word & 0xFFF; }

// Creates and publishes the station's video device (key and name: the
// station id) and its message queue (`*queue_id`). Null on any failure; a
// device made before a later step failed is removed again.
VirtualDevice* CreateVideoDevice(int* queue_id, uint32_t station_id, uint32_t model_code, uint32_t width,
                                 uint32_t height, uint32_t depth, uint16_t auxiliary_value,
                                 const uint32_t modes[kVideoDeviceModeCount], const uint8_t info[VDEV_INFO_SIZE]);
