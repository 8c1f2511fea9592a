// A network station's video device and message queue, as the daemon makes
// them when it adds the station's session, built from its family's layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdrv/vdev.h"
#include "videodev/video_device_layout.h"

constexpr size_t kVideoDeviceModeCount = 20;
// A fresh device has no user logged in.
constexpr uint32_t kVideoDeviceStateNoUser = 1;

// Whether a screen of this size and depth fits the cell map and the frame
// buffer of the model's video device (rows at the frame-buffer pitch).
bool ScreenFitsVideoDevice(uint32_t model_code, uint32_t width, uint32_t height, uint32_t depth);

// Mode words of a device: (width << 16) | height, 12 bits each.
inline uint32_t ModeWordWidth(uint32_t word) { return (word >> 16) & 0xFFF; }
inline uint32_t ModeWordHeight(uint32_t word) { return word & 0xFFF; }

// A fresh, unpublished device with the layout's regions, named and keyed by
// `key`, and a frame buffer of this screen; null when it cannot be made.
// The caller adds modes and state and commits.
VirtualDevice* BuildVideoDevice(const VideoDeviceLayout& layout, uint32_t key, uint32_t width, uint32_t height,
                                uint32_t depth);

// Numbers the non-zero mode words from 1 in their order; with none (or a null
// list) the three default modes.
void AddVideoDeviceModes(VirtualDevice* device, const uint32_t modes[kVideoDeviceModeCount]);

// Creates and publishes the station's video device (key and name: the
// station id) and its message queue (`*queue_id`). Null on any failure; a
// device made before a later step failed is removed again.
VirtualDevice* CreateVideoDevice(int* queue_id, uint32_t station_id, uint32_t model_code, uint32_t width,
                                 uint32_t height, uint32_t depth, uint16_t auxiliary_value,
                                 const uint32_t modes[kVideoDeviceModeCount], const uint8_t info[VDEV_INFO_SIZE]);
