// Where a session segment's frame buffer lies, from one checked copy of
// the segment's record. The segment is written by other processes, so
// nothing in it is used before it has been checked against its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Largest screen side the view accepts.
inline constexpr uint32_t kMaxViewSide = 8192;

struct FrameLayout {
    uint64_t offset = 0;  // bytes from the segment start
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;  // 16 or 24
    uint32_t pitch = 0;           // vdev_frame_pitch of width and depth
};

// The frame buffer described by the segment image `base` of `size` bytes,
// or none when the record is missing or its frame buffer is unusable or
// reaches outside the segment.
std::optional<FrameLayout> CheckFrameLayout(const uint8_t* base, size_t size);
