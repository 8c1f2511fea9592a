// Little-endian reads and writes at explicit offsets of a byte span. Every
// access is checked against the span, so a wrong offset or a short buffer
// from a peer is an error instead of a stray write.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "byteorder/little_endian.h"

namespace linkwire {

static_assert(std::endian::native == std::endian::little, "the link's records are laid out for a little-endian host");

inline bool FitsIn(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

inline void PutBytes(std::span<uint8_t> out, std::size_t offset, std::span<const uint8_t> bytes) {
    if (!FitsIn(out.size(), offset, bytes.size())) {
        throw std::out_of_range("linkwire: write beyond the end of the buffer");
    }
    if (!bytes.empty()) {
        std::memcpy(out.data() + offset, bytes.data(), bytes.size());
    }
}

inline void PutU16(std::span<uint8_t> out, std::size_t offset, uint16_t value) {
    uint8_t bytes[2];
    byteorder::store_le16(bytes, value);
    PutBytes(out, offset, bytes);
}

inline void PutU32(std::span<uint8_t> out, std::size_t offset, uint32_t value) {
    uint8_t bytes[4];
    byteorder::store_le32(bytes, value);
    PutBytes(out, offset, bytes);
}

// Readers answer false, and leave the output alone, when the field does not
// lie wholly inside the span.
inline bool GetU16(std::span<const uint8_t> in, std::size_t offset, uint16_t& value) {
    if (!FitsIn(in.size(), offset, 2)) return false;
    value = byteorder::load_le16(in.data() + offset);
    return true;
}

inline bool GetU32(std::span<const uint8_t> in, std::size_t offset, uint32_t& value) {
    if (!FitsIn(in.size(), offset, 4)) return false;
    value = byteorder::load_le32(in.data() + offset);
    return true;
}

inline bool GetBytes(std::span<const uint8_t> in, std::size_t offset, std::span<uint8_t> out) {
    if (!FitsIn(in.size(), offset, out.size())) return false;
    if (!out.empty()) std::memcpy(out.data(), in.data() + offset, out.size());
    return true;
}

// The object representation of a plain wire record.
template <typename Record>
std::span<uint8_t, sizeof(Record)> RecordBytes(Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return std::span<uint8_t, sizeof(Record)>(reinterpret_cast<uint8_t*>(&record), sizeof(Record));
}

template <typename Record>
std::span<const uint8_t, sizeof(Record)> RecordBytes(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return std::span<const uint8_t, sizeof(Record)>(reinterpret_cast<const uint8_t*>(&record), sizeof(Record));
}

}  // namespace linkwire
