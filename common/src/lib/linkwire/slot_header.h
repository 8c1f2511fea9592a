// The 12-byte frame header in front of every message of the device link.
#pragma once

#include "linkwire/byte_io.h"

#include <cstddef>
#include <cstdint>

namespace linkwire {

struct SlotHeader {
    uint32_t length;  // body bytes behind the header, as transmitted
    uint16_t flags;
    uint16_t slot;
    uint32_t number;
};
static_assert(sizeof(SlotHeader) == 12);
static_assert(offsetof(SlotHeader, length) == 0);
static_assert(offsetof(SlotHeader, flags) == 4);
static_assert(offsetof(SlotHeader, slot) == 6);
static_assert(offsetof(SlotHeader, number) == 8);

constexpr std::size_t kSlotHeaderSize = sizeof(SlotHeader);
constexpr uint16_t kControlSlot = 0xFAFA;
constexpr uint16_t kSlotHeaderFlags = 2;  // what both sides write; nobody reads it

inline SlotHeader ControlSlotHeader(uint32_t body_length) {
    return SlotHeader{body_length, kSlotHeaderFlags, kControlSlot, 0};
}

}  // namespace linkwire
