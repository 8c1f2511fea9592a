// Copies between character arrays of different widths, without any
// character-set conversion: a character is widened by adding zero bytes and
// narrowed by keeping its low bytes (characters are little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `count` characters. At the first all-zero source character the
// destination is zero-filled up to `count` and the copy stops. Nothing is
// done for count <= 0 or destination_width <= 0; source_width <= 0
// zero-fills the whole destination.
void copy_units(void* destination, const void* source, long count, int destination_width, int source_width);

// Copies the characters before the source's first all-zero character; the
// terminator itself is not written. The source must be terminated.
void copy_char_units(void* destination, const void* source, int destination_width, int source_width);

// Narrows `count` 16-bit units to bytes; the last byte (index count - 1) is
// always zero, so the result is terminated inside `count` bytes.
void narrow_to_bytes(uint8_t* destination, const uint16_t* source, long count);

// Copies count * size bytes.
void copy_elements(void* destination, const void* source, size_t count, size_t size);
