// The stream area: the extra region of a station segment where the
// session's GL hook library leaves a picture for the stream slot. It is
// written by the session user, so its fields are copied once and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kdrv/stream_area_layout.h"

inline constexpr uint32_t kStreamFormatSent = 248;  // sent in place of 31
inline constexpr uint32_t kStreamFormatReplaced = 31;

// Stream flags word bits (segment record).
inline constexpr uint32_t kStreamPictureReady = 0x1;
inline constexpr uint32_t kStreamParametersChanged = 0x100;
inline constexpr uint32_t kStreamStartRequested = 0x1000000;

// The fields of the stream area from offset 800 on, as copied.
struct StreamPicture {
    uint32_t stream_id = 0;
    uint32_t format = 0;
    uint32_t colour_space = 0;
    bool precompressed = false;
    uint32_t value_a = 0;
    uint32_t value_b = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t target_x = 0;
    int32_t target_y = 0;
    int32_t target_width = 0;
    int32_t target_height = 0;
    uint32_t length = 0;  // of a precompressed picture
};

// Copies the fields out of `area`; nullopt when the area is too short.
std::optional<StreamPicture> ReadStreamFields(std::span<const uint8_t> area);

// The picture's bytes in `area` when the fields describe a picture that lies
// inside it (an RGB picture's width × height × 3, a precompressed picture's
// length, both non-empty); empty otherwise.
std::span<const uint8_t> StreamPictureBytes(const StreamPicture& picture, std::span<const uint8_t> area);
