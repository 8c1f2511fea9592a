// 16-bit words (5-6-5) into three-byte pixels, and the plain 16-bit copy.
#include <cstring>

#include "scale_paths.h"

namespace {

uint16_t load_word(const uint8_t* in) {
    uint16_t word;
    std::memcpy(&word, in, 2);
    return word;
}

}  // namespace

// The mean of a block is taken field by field: a mean of the packed words
// would carry one field's bits into the next.
void scale_rgb16_expand(const ScaleJob& job, bool smooth, bool low_field_first) {
    const ptrdiff_t out_width = job.width / job.sx;
    uint8_t* out = job.destination;
    for (ptrdiff_t row = 0; row < job.height; row += job.sy) {
        const uint8_t* in = job.source + row * job.source_row_length;
        for (ptrdiff_t x = 0; x < out_width; ++x, out += 3) {
            uint32_t high = 0, middle = 0, low = 0;
            const int count = smooth ? job.sx : 1;
            for (int i = 0; i < count; ++i) {
                const uint16_t word = load_word(in + (x * job.sx + i) * 2);
                high += word >> 11;
                middle += word >> 5 & 0x3F;
                low += word & 0x1F;
            }
            high = high / count * 8;
            middle = middle / count * 4;
            low = low / count * 8;
            out[0] = uint8_t(low_field_first ? low : high);
            out[1] = uint8_t(middle);
            out[2] = uint8_t(low_field_first ? high : low);
        }
    }
}

void scale_rgb16_copy(const ScaleJob& job) {
    const ptrdiff_t packed = job.width * 2;
    if (job.source_row_length == packed) {
        if (job.height > 0) std::memcpy(job.destination, job.source, size_t(job.height * packed));
        return;
    }
    for (ptrdiff_t y = 0; y < job.height; ++y) {
        std::memcpy(job.destination + y * packed, job.source + y * job.source_row_length, size_t(packed));
    }
}
