// A watched session's video segment, attached read-only by the screen view.
// The segment is written by other processes (and handed to the session's
// user), so its frame-buffer geometry is copied once and checked against
// the attached size; only the checked copy is used afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct VirtualDevice;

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

class SessionSegment {
public:
    SessionSegment() = default;
    ~SessionSegment();
    SessionSegment(const SessionSegment&) = delete;
    SessionSegment& operator=(const SessionSegment&) = delete;

    // Opens the segment keyed by the station id, attaches it read-only and
    // checks its frame buffer; false (and a log line) when any step fails.
    bool Open(uint32_t station_id);
    const FrameLayout& Layout() const { return layout_; }
    // The first byte of the frame buffer; valid after a successful Open.
    const uint8_t* Pixels() const { return base_ + layout_.offset; }

private:
    void Close();

    VirtualDevice* device_ = nullptr;
    const uint8_t* base_ = nullptr;
    FrameLayout layout_;
};
