/*
 * Converts between the bus's byte arrays and the APIs' buffers, fixing little-endian order
 * whatever the host uses.
 */
#include "api_wire.h"

#include "byteorder/little_endian.h"

using byteorder::load_le16;
using byteorder::load_le32;
using byteorder::store_le16;
using byteorder::store_le32;

std::optional<uint32_t> station_of(const BusBytes& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    return load_le32(bytes.data());
}

WideBuffer wide_text_of(const BusBytes& bytes) {
    // Halving rounds down, which keeps the two-byte loads inside the array: 5 bytes give 2 units,
    // read from offsets 0 and 2.
    WideBuffer text(static_cast<uint32_t>(bytes.size() / 2));
    for (uint32_t index = 0; index < text.Count(); ++index) {
        text.Data()[index] = load_le16(&bytes[2 * index]);
    }
    return text;
}

BusBytes bytes_of(const WideBuffer& text) {
    BusBytes bytes(text.SizeBytes());
    for (uint32_t index = 0; index < text.Count(); ++index) store_le16(&bytes[2 * index], text.Data()[index]);
    return bytes;
}

BusBytes bytes_of(const ByteBuffer& list) { return BusBytes(list.Data(), list.Data() + list.Count()); }

// The lowest byte goes first: 0x01020304 becomes 04 03 02 01.
BusBytes u32_bytes(uint32_t value) {
    BusBytes bytes(4);
    store_le32(bytes.data(), value);
    return bytes;
}
