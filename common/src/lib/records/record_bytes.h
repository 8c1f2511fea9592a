// Moving packed records to and from byte spans. A record is read only from
// a span of exactly its size, so no length from outside decides how much is
// copied.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

// Fields of the packed records sit at odd offsets: read them by value
// (`+record.field`), never bind a reference or pointer to one.
//
// The records are little-endian and laid out as the host lays out packed
// structures, which only holds on a little-endian host.
static_assert(std::endian::native == std::endian::little);

template <class Record>
std::array<uint8_t, sizeof(Record)> record_bytes(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    std::array<uint8_t, sizeof(Record)> bytes;
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
}

template <class Record>
std::optional<Record> record_from_bytes(std::span<const uint8_t> bytes) {
    static_assert(std::is_trivially_copyable_v<Record>);
    if (bytes.size() != sizeof(Record)) return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data(), sizeof(Record));
    return record;
}
