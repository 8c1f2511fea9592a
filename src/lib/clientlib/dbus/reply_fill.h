// Filling the APIs' out-parameters from the byte arrays a bus reply carried.
// The bytes come from another process: nothing is read or written beyond
// what arrived or what the destination holds.
#pragma once

#include <cstdint>
#include <span>

#include "sys/wiped_buffer.h"

// n / 2 units (an odd last byte dropped), in place when the count is the
// buffer's, else in a new array; the old one is wiped before release.
void fill_wide_buffer(WideBuffer& buffer, std::span<const uint8_t> bytes);
// The n bytes, in place when n is the buffer's count, else in a new array.
void fill_byte_buffer(ByteBuffer& buffer, std::span<const uint8_t> bytes);
// The first min(n, record size) bytes; the rest of the record stays as it was.
void copy_received_prefix(std::span<uint8_t> record, std::span<const uint8_t> bytes);
