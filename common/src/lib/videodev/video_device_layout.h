// The sizes and regions of a station's video device, one named description
// per device family: the older Keld devices (model code up to 1000) with a
// palette, and the Drav devices with a stream area and a larger frame
// buffer. The daemon and the test producers build devices from these, so
// nothing else repeats the numbers.
#pragma once

#include <array>
#include <cstdint>

#include "kdrv/vdev_layout.h"

struct RingLayout {
    int ring;
    uint32_t size;
    uint32_t limit;
};

struct CellMapLayout {
    uint32_t size;
    uint32_t columns;
    uint32_t rows;
    uint32_t value;
    uint32_t cell_pixels;  // cells are square
};

struct CursorLayout {
    uint32_t image_size;
    uint32_t mask_size;
    uint32_t side;
    uint32_t depth;
};

struct PaletteLayout {
    uint32_t size;  // 0: the family has no palette
    uint32_t entries;
};

struct MaxModeLayout {
    uint32_t size;  // 0: the family has no maximum-mode region
    uint32_t width;
    uint32_t height;
    uint32_t bytes_per_pixel;
};

struct VideoDeviceLayout {
    const char* family;  // as the daemon's log names it
    int type;
    uint32_t segment_size;
    uint32_t frame_buffer_size;
    PaletteLayout palette;
    uint32_t extra_size;  // 0: no extra region
    MaxModeLayout max_mode;
    std::array<RingLayout, 3> rings;
    CellMapLayout cell_map;
    CursorLayout cursor;
};

// Both families share the rings, the cell map and the cursor.
inline constexpr std::array<RingLayout, 3> kStationRings = {{{1, 32768, 28672}, {3, 16384, 12288}, {4, 16384, 12288}}};
inline constexpr CellMapLayout kStationCellMap = {61440, 240, 150, 8, 8};
inline constexpr CursorLayout kStationCursor = {14336, 512, 32, 1};

inline constexpr VideoDeviceLayout kKeldLayout = {
    .family = "Keld",
    .type = VDEV_TYPE_KELD,
    .segment_size = 5439488,
    .frame_buffer_size = 5242880,
    .palette = {.size = 2048, .entries = 256},
    .extra_size = 0,
    .max_mode = {},
    .rings = kStationRings,
    .cell_map = kStationCellMap,
    .cursor = kStationCursor,
};

inline constexpr VideoDeviceLayout kDravLayout = {
    .family = "Drav",
    .type = VDEV_TYPE_DRAV,
    .segment_size = 18100352,
    .frame_buffer_size = 6291456,
    .palette = {},
    .extra_size = 3317760,
    .max_mode = {.size = 8294528, .width = 1920, .height = 1080, .bytes_per_pixel = 4},
    .rings = kStationRings,
    .cell_map = kStationCellMap,
    .cursor = kStationCursor,
};

// Model codes up to this one are Keld devices, the rest Drav devices.
constexpr uint32_t kKeldModelMax = 1000;

constexpr const VideoDeviceLayout& LayoutOfModel(uint32_t model_code) {
    return model_code <= kKeldModelMax ? kKeldLayout : kDravLayout;
}

// The cell map bounds the screen: 1920 x 1200.
constexpr uint32_t kMaxScreenWidth = kStationCellMap.columns * kStationCellMap.cell_pixels;
constexpr uint32_t kMaxScreenHeight = kStationCellMap.rows * kStationCellMap.cell_pixels;
