#include "link/session/stream_area.h"

#include <cstring>

#include "jpeg/jpg_compressor.h"

namespace {

uint32_t WordAt(std::span<const uint8_t> area, size_t offset) {
    uint32_t word;
    std::memcpy(&word, area.data() + offset, sizeof word);
    return word;
}

}  // namespace

std::optional<StreamPicture> ReadStreamFields(std::span<const uint8_t> area) {
    if (area.size() < kStreamPictureOffset) return std::nullopt;
    // One copy of the whole block: the user may change it while we read.
    uint8_t fields[kStreamPictureOffset - kStreamSettingsSize];
    std::memcpy(fields, area.data() + kStreamSettingsSize, sizeof fields);
    const std::span<const uint8_t> copy(fields);
    const auto at = [&](size_t offset) { return WordAt(copy, offset - kStreamSettingsSize); };
    StreamPicture picture;
    picture.stream_id = at(800);
    picture.format = at(808);
    picture.colour_space = at(812);
    picture.precompressed = at(824) != 0;
    picture.value_a = at(828);
    picture.value_b = at(832);
    picture.width = at(836);
    picture.height = at(840);
    picture.target_x = static_cast<int32_t>(at(844));
    picture.target_y = static_cast<int32_t>(at(848));
    picture.target_width = static_cast<int32_t>(at(852));
    picture.target_height = static_cast<int32_t>(at(856));
    picture.length = at(860);
    return picture;
}

std::span<const uint8_t> StreamPictureBytes(const StreamPicture& picture, std::span<const uint8_t> area) {
    if (area.size() <= kStreamPictureOffset) return {};
    const std::span<const uint8_t> room = area.subspan(kStreamPictureOffset);
    uint64_t size = picture.length;
    if (!picture.precompressed) {
        if (picture.colour_space != kJpegSpaceRGB && picture.colour_space != kJpegSpaceYCbCr) return {};
        // Three bytes a pixel bound both input forms.
        size = uint64_t{picture.width} * picture.height * 3;
    }
    if (size == 0 || size > room.size()) return {};
    return picture.precompressed ? room.first(size) : room;
}
