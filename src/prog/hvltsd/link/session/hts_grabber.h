// The stream grabber: compresses the picture of the stream area and builds
// the stream slot's messages (header, control, scaled and unscaled frames).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "jpeg/jpg_compressor.h"
#include "link/session/stream_area.h"
#include "sys/log_throttle.h"

inline constexpr size_t kStreamHeaderSize = 48;
inline constexpr size_t kStreamControlSize = 8;
inline constexpr size_t kSavedJpegHeaderSize = 623;
inline constexpr size_t kScaledFrameLead = 64;
inline constexpr size_t kUnscaledFrameLead = 56;
inline constexpr uint32_t kStreamHeaderKind = 0x30100;
inline constexpr uint32_t kStreamHeaderKindAbove = 0x40200;
inline constexpr uint32_t kStreamStartKind = 0x40000;
inline constexpr uint32_t kStreamControlKind = 0x40200;

// How often each kind of line about what the session user leaves for the
// link (stream pictures, notices) may be logged: she can repeat it at will.
inline constexpr std::chrono::seconds kStreamFaultLogInterval{10};

class HTSGrabber {
public:
    // `area`: the segment's extra region (settings first); `header_reuse`:
    // capability feature bit 16.
    HTSGrabber(std::span<uint8_t> area, bool header_reuse, const std::string& korrel_conf);
    virtual ~HTSGrabber() = default;

    // A scaled frame at `buffer` + `header_offset`; its body length, or 0
    // when nothing was grabbed.
    size_t GrabFrame(std::span<uint8_t> buffer, size_t& header_offset);
    // An unscaled frame at `buffer`; its body length or 0.
    size_t GrabUnscaled(std::span<uint8_t> buffer);
    size_t BuildStreamHeader(std::span<uint8_t> buffer);
    size_t BuildStreamControl(std::span<uint8_t> buffer, uint32_t a, uint32_t b, uint32_t c, uint32_t value);

    // The largest body a grab can produce (the settings' compressed limit).
    size_t MaxBody() const;

private:
    // The picture (compressed or copied) at `out`; its size, or 0.
    size_t TakePicture(const StreamPicture& picture, std::span<uint8_t> out);

    std::span<uint8_t> area_;
    bool header_reuse_;
    size_t max_compressed_ = 0;  // the settings' compressed limit
    std::unique_ptr<JPGCompressor> compressor_;
    std::array<uint8_t, kSavedJpegHeaderSize> saved_header_{};
    LogThrottle refused_pictures_{kStreamFaultLogInterval};
};
