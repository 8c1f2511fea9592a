/*
 * Takes and frees the lock word of the shared GL area and fills in the picture header; a writer
 * checks the fit, takes the lock, writes pixels and header, then releases.
 */
#include "gl_area.h"

#include <cstring>

namespace {

void put_word(std::span<uint8_t> area, size_t offset, uint32_t value) {
    std::memcpy(area.data() + offset, &value, sizeof value);
}

}  // namespace

// Setting a bit that is already set changes nothing, so a failed try leaves the holder's lock
// intact. Acquire here pairs with the release store, so the next holder sees the previous one's
// writes.
bool GlAreaLock::TryTake() { return (__atomic_fetch_or(word_, 1u, __ATOMIC_ACQ_REL) & 1u) == 0; }

void GlAreaLock::Release() { __atomic_store_n(word_, 0u, __ATOMIC_RELEASE); }

void GlAreaLock::Break() { __atomic_store_n(word_, 0u, __ATOMIC_RELEASE); }

void gl_write_picture_header(std::span<uint8_t> area, const GlPictureHeader& header) {
    for (size_t offset : {kStreamAreaPrecompressedOffset, kStreamAreaValueAOffset, kStreamAreaValueBOffset,
                          kStreamAreaTargetXOffset, kStreamAreaTargetYOffset})
        put_word(area, offset, 0);
    put_word(area, kStreamAreaTargetWidthOffset, header.screen_width);
    put_word(area, kStreamAreaTargetHeightOffset, header.screen_height);
    put_word(area, kStreamAreaPictureWidthOffset, header.picture_width);
    put_word(area, kStreamAreaPictureHeightOffset, header.picture_height);
    put_word(area, kStreamAreaStreamIdOffset, kGlStreamId);
    put_word(area, kStreamAreaFormatWordOffset, kGlFormatWord);
    put_word(area, kStreamAreaColourSpaceOffset, kGlColourSpaceRgb);
    // Three bytes a pixel without row padding: 640 x 360 gives 691200.
    put_word(area, kStreamAreaPictureBytesOffset, header.picture_width * header.picture_height * 3);
}

bool gl_picture_fits(uint64_t width, uint64_t height, uint64_t area_size) {
    return kStreamAreaPictureOffset + width * height * 3 <= area_size;
}
