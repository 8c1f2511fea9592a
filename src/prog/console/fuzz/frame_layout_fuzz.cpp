// The screen view's check of a session segment's record over any bytes: a
// layout it accepts must lie inside the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/sessions/frame_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Segments are page-aligned; keep the copy aligned as they are.
    std::vector<uint64_t> segment((size + 7) / 8);
    if (size) memcpy(segment.data(), data, size);
    const auto* base = reinterpret_cast<const uint8_t*>(segment.data());
    const auto layout = CheckFrameLayout(base, size);
    if (layout) {
        const uint64_t end = layout->offset + uint64_t{layout->pitch} * layout->height;
        if (end > size || layout->width == 0 || layout->width > kMaxViewSide || layout->height == 0 ||
            layout->height > kMaxViewSide || layout->pitch < layout->width * (layout->bits_per_pixel / 8))
            abort();
        // Touch the first and last byte of the frame.
        volatile uint8_t sink = base[layout->offset] ^ base[end - 1];
        (void)sink;
    }
    return 0;
}
