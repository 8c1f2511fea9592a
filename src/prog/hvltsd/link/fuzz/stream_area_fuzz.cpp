// The stream area as the session user may leave it: whatever its fields
// say, the picture the link takes lies inside the area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "link/session/stream_area.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> area(data, size);
    const std::optional<StreamPicture> picture = ReadStreamFields(area);
    if (!picture) return 0;
    const std::span<const uint8_t> bytes = StreamPictureBytes(*picture, area);
    if (bytes.empty()) return 0;
    if (bytes.data() < data + kStreamAreaPictureOffset || bytes.data() + bytes.size() > data + size) std::abort();
    if (!picture->precompressed && uint64_t{picture->width} * picture->height * 3 > bytes.size()) std::abort();
    return 0;
}
