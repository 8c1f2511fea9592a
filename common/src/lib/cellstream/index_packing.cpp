/*
 * Chooses the index width for a palette and packs a cell's indices at that width. A colour count
 * becomes a bits code, the code becomes a width once 3-bit packing is known, and pack_indices then
 * writes exactly as many bytes as packed_index_bytes gives.
 */
#include "cellstream/index_packing.h"

#include <string>

#include "cellstream/byte_cursor.h"

uint8_t bits_code_for_colours(unsigned colours) {
    if (colours <= 1) return 0;
    if (colours == 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 8) return 3;
    return 4;
}

unsigned index_bits_for_colours(unsigned colours, bool pack_3bit) {
    return index_bits_for_code(bits_code_for_colours(colours), pack_3bit);
}

unsigned index_bits_for_code(uint8_t bits_code, bool pack_3bit) {
    static constexpr unsigned kBits[] = {0, 1, 2, 3, 4};
    if (bits_code > 4) throw CellStreamError(CellStreamFault::kBadValue, "bits code " + std::to_string(bits_code));
    // Without 3-bit packing code 3 widens to 4 bits, so 64 pixels of six colours take 32 bytes and
    // not 24.
    if (bits_code == 3 && !pack_3bit) return 4;
    return kBits[bits_code];
}

size_t packed_index_bytes(size_t pixels, unsigned bits) {
    if (bits == 3) return pixels / 8 * 3 + (3 * (pixels % 8) + 7) / 8;
    return (pixels * bits + 7) / 8;
}

void pack_indices(std::span<const uint8_t> indices, unsigned bits, CellByteWriter& out) {
    // One colour needs no indices, and returning here keeps 8 / bits below from dividing by zero.
    if (bits == 0) return;
    if (bits == 3) {
        for (size_t group = 0; group < indices.size(); group += 8) {
            const size_t count = std::min<size_t>(8, indices.size() - group);
            uint32_t word = 0;
            // Pixel m starts at bit 3m: indices 5, 1, 0, 0, 0, 0, 0, 5 give 0xA0000D, written as
            // 0D 00 A0.
            for (size_t m = 0; m < count; ++m) word |= uint32_t(indices[group + m] & 7) << (3 * m);
            for (size_t b = 0; b < (3 * count + 7) / 8; ++b) out.U8(uint8_t(word >> (8 * b)));
        }
        return;
    }
    const unsigned per_byte = 8 / bits;
    const uint8_t mask = uint8_t((1u << bits) - 1);
    for (size_t first = 0; first < indices.size(); first += per_byte) {
        uint8_t byte = 0;
        for (unsigned m = 0; m < per_byte && first + m < indices.size(); ++m)
            byte |= uint8_t((indices[first + m] & mask) << (bits * m));
        out.U8(byte);
    }
}
