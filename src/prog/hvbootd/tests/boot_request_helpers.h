// Request datagrams as a device or the console sends them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "boot_request.h"
#include "byteorder/little_endian.h"

// A block request of 16 bytes: offset, reserved, type, number.
inline std::vector<uint8_t> block_request_bytes(uint32_t type, int32_t number, uint32_t offset = 0) {
    std::vector<uint8_t> bytes(16, 0);
    byteorder::store_le32(bytes.data() + kBootRequestOffsetAt, offset);
    byteorder::store_le32(bytes.data() + kBootRequestTypeAt, type);
    byteorder::store_le32(bytes.data() + kBootRequestNumberAt, static_cast<uint32_t>(number));
    return bytes;
}

inline BootRequest block_request(uint32_t type, int32_t number, uint32_t offset = 0) {
    return BootRequest(block_request_bytes(type, number, offset));
}

// A type-5 request whose datagram ends with the name's last byte.
inline BootRequest named_request(std::string_view name) {
    std::vector<uint8_t> bytes = block_request_bytes(kBootTypeNamedFile, 0);
    bytes.resize(kBootRequestNameAt);
    bytes.insert(bytes.end(), name.begin(), name.end());
    return BootRequest(bytes);
}
