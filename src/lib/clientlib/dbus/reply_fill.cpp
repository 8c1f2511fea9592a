/*
 * Copies received bytes into the caller's buffers and records, with the sizes taken from the
 * spans.
 */
#include "reply_fill.h"

#include <algorithm>
#include <cstring>

#include "byteorder/little_endian.h"

void fill_wide_buffer(WideBuffer& buffer, std::span<const uint8_t> bytes) {
    const auto count = static_cast<uint32_t>(bytes.size() / 2);
    buffer.Resize(count);
    for (uint32_t index = 0; index < count; ++index) buffer.Data()[index] = byteorder::load_le16(&bytes[2 * index]);
}

void fill_byte_buffer(ByteBuffer& buffer, std::span<const uint8_t> bytes) {
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void copy_received_prefix(std::span<uint8_t> record, std::span<const uint8_t> bytes) {
    const size_t size = std::min(record.size(), bytes.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for size 0.
    if (size != 0) std::memcpy(record.data(), bytes.data(), size);
}
