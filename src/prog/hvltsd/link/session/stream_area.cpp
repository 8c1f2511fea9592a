/*
 * Turns a region that another process can write into checked values. One function copies and
 * decodes the fixed fields, and the other uses those decoded fields to find the picture bytes
 * behind them. The fields are read first and passed on with the same area, so the size check works
 * on copied numbers, not on words that may have changed since. The picture itself is not copied:
 * the span points into the area.
 */
#include "link/session/stream_area.h"

#include <cstring>

#include "jpeg/jpg_compressor.h"

namespace {

// The memcpy allows an unaligned offset. The caller must keep offset + 4 inside the area, as
// nothing here checks it.
uint32_t WordAt(std::span<const uint8_t> area, size_t offset) {
    uint32_t word;
    std::memcpy(&word, area.data() + offset, sizeof word);
    return word;
}

}  // namespace

std::optional<StreamPicture> ReadStreamFields(std::span<const uint8_t> area) {
    if (area.size() < kStreamAreaPictureOffset) return std::nullopt;
    // One copy of the whole block: the user may change it while we read.
    uint8_t fields[kStreamAreaPictureOffset - kStreamAreaSettingsSize];
    std::memcpy(fields, area.data() + kStreamAreaSettingsSize, sizeof fields);
    const std::span<const uint8_t> copy(fields);
    // The layout offsets count from the start of the area, so the settings size comes off to index
    // the copy.
    const auto at = [&](size_t offset) { return WordAt(copy, offset - kStreamAreaSettingsSize); };
    StreamPicture picture;
    picture.stream_id = at(kStreamAreaStreamIdOffset);
    picture.format = at(kStreamAreaFormatOffset);
    picture.colour_space = at(kStreamAreaColourSpaceOffset);
    picture.precompressed = at(kStreamAreaPrecompressedOffset) != 0;
    picture.value_a = at(kStreamAreaValueAOffset);
    picture.value_b = at(kStreamAreaValueBOffset);
    picture.width = at(kStreamAreaPictureWidthOffset);
    picture.height = at(kStreamAreaPictureHeightOffset);
    picture.target_x = static_cast<int32_t>(at(kStreamAreaTargetXOffset));
    picture.target_y = static_cast<int32_t>(at(kStreamAreaTargetYOffset));
    picture.target_width = static_cast<int32_t>(at(kStreamAreaTargetWidthOffset));
    picture.target_height = static_cast<int32_t>(at(kStreamAreaTargetHeightOffset));
    picture.length = at(kStreamAreaPictureBytesOffset);
    return picture;
}

std::span<const uint8_t> StreamPictureBytes(const StreamPicture& picture, std::span<const uint8_t> area) {
    // An area that ends exactly at the picture offset has readable fields but no picture.
    if (area.size() <= kStreamAreaPictureOffset) return {};
    const std::span<const uint8_t> room = area.subspan(kStreamAreaPictureOffset);
    uint64_t size = picture.length;
    if (!picture.precompressed) {
        if (picture.colour_space != kJpegSpaceRGB && picture.colour_space != kJpegSpaceYCbCr) return {};
        // Three bytes a pixel bound both input forms.
        size = uint64_t{picture.width} * picture.height * 3;
    }
    if (size == 0 || size > room.size()) return {};
    return picture.precompressed ? room.first(size) : room;
}
