// Little-endian words at a byte pointer, whatever its alignment. The caller
// has checked that the bytes lie inside its buffer.
#pragma once

#include <cstdint>

namespace byteorder {

constexpr uint16_t load_le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

constexpr uint32_t load_le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

constexpr void store_le16(uint8_t* bytes, uint16_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

constexpr void store_le32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

}  // namespace byteorder
