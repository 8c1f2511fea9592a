// Request bytes written from the published offsets, not from the records
// under test.
#pragma once

#include <cstdint>

#include "golden_image.h"

struct RequestShape {
    uint32_t command;
    uint16_t flags;
    uint32_t size;  // `Cmd.size`, also the image's length
    uint16_t data_offset = 0;
    uint32_t data_size = 0;
};

inline GoldenImage request_image(const RequestShape& shape) {
    GoldenImage image(shape.size);
    image.Bytes(0, {'Z', 'C', 0x19, 0x36})
        .U32(4, shape.size)
        .U32(16, shape.command)
        .U16(28, shape.flags)
        .U16(30, shape.data_offset)
        .U32(32, shape.data_size);
    return image;
}
