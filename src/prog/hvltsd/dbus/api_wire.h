// How the station and system APIs' values travel on the bus: a station as
// the first four bytes of an array (little-endian), texts as arrays of
// UTF-16LE units, lists and records as plain bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sys/wiped_buffer.h"

using BusBytes = std::vector<uint8_t>;

// The station id in the first four bytes; none when the array is shorter
// (it carries no station, and nothing past its end is read).
std::optional<uint32_t> station_of(const BusBytes& bytes);
// The units of a text: count = length / 2, an odd last byte dropped.
WideBuffer wide_text_of(const BusBytes& bytes);

BusBytes bytes_of(const WideBuffer& text);
BusBytes bytes_of(const ByteBuffer& list);
BusBytes u32_bytes(uint32_t value);

// A list slot's answer on the bus: the bytes only for a result of 0 or more
// and a count other than 0; the count as the slot left it.
template <class Slot>
int32_t list_out(Slot slot, BusBytes& list, uint32_t& count) {
    ByteBuffer buffer;
    uint32_t items = 0;
    const int32_t result = slot(&buffer, &items);
    count = items;
    if (result >= 0 && items != 0) list = bytes_of(buffer);
    return result;
}

// A text slot's answer on the bus: the units only for a result of 0 or more.
template <class Slot>
int32_t text_out(Slot slot, BusBytes& text) {
    WideBuffer buffer;
    const int32_t result = slot(&buffer);
    if (result >= 0) text = bytes_of(buffer);
    return result;
}
