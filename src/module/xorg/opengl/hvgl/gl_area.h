// The GL area: the extra region of a Drav station segment, shared by the
// session's GL programs (writers) and the station's link process (reader).
// Offsets are bytes from the area's start; every field a little-endian u32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kdrv/stream_area_layout.h"

inline constexpr uint32_t kGlStreamId = 0x11001100;
inline constexpr uint32_t kGlFormatWord = 0x6000010;
inline constexpr uint32_t kGlColourSpaceRgb = 2;  // what the link's compressor takes

struct GlPictureHeader {
    uint32_t picture_width = 0;
    uint32_t picture_height = 0;
    uint32_t screen_width = 0;
    uint32_t screen_height = 0;
};

// The lock word at 820 (the link's compressor busy word). The area must be
// 4-byte aligned.
class GlAreaLock {
public:
    explicit GlAreaLock(std::span<uint8_t> area)
        : word_(reinterpret_cast<uint32_t*>(area.data() + kStreamAreaLockOffset)) {}
    // Sets bit 0; true when the word was 0 before, that is the lock is ours.
    bool TryTake();
    void Release();
    // Stores 0 over a lock whose holder is taken to be gone.
    void Break();

private:
    uint32_t* word_;
};

// Writes 800 to 863 (all but 808 and 816, which stay as they are) for a
// picture of the header's size. The caller holds the lock.
void gl_write_picture_header(std::span<uint8_t> area, const GlPictureHeader& header);

// Bytes of a picture of this size, header included; whether it fits an
// area of `area_size` bytes.
bool gl_picture_fits(uint64_t width, uint64_t height, uint64_t area_size);
