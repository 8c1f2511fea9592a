// Palette indices of a cell, packed least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class CellByteWriter;

// Index width in bits for n colours: 0 for one colour, 1, 2, then 3 (5 to 8
// colours, only with feature bit 3) or 4.
unsigned index_bits_for_colours(unsigned colours, bool pack_3bit);
// The bits code of the op3 forms: 1 -> 0, 2 -> 1, 3-4 -> 2, 5-8 -> 3, 9-16 -> 4.
uint8_t bits_code_for_colours(unsigned colours);
unsigned index_bits_for_code(uint8_t bits_code, bool pack_3bit);
size_t packed_index_bytes(size_t pixels, unsigned bits);

// Writes one index per pixel at the given width (3-bit: groups of 8 pixels in
// 3 bytes, a last partial group in (3r + 7) / 8 bytes).
void pack_indices(std::span<const uint8_t> indices, unsigned bits, CellByteWriter& out);
