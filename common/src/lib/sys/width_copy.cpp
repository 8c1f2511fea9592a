/*
 * Copies characters whose widths are given at run time, treating them as raw bytes. copy_units
 * does the stepping and the terminator handling; copy_char_units measures the source and then
 * calls it, and narrow_to_bytes calls it and forces a final zero. copy_elements is a plain block
 * copy.
 */
#include "sys/width_copy.h"

#include <algorithm>
#include <cstring>

namespace {

bool all_zero(const uint8_t* character, int width) {
    return std::all_of(character, character + width, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

void copy_units(void* destination, const void* source, long count, int destination_width, int source_width) {
    if (count <= 0 || destination_width <= 0) return;
    auto* out = static_cast<uint8_t*>(destination);
    const size_t out_bytes = static_cast<size_t>(count) * static_cast<size_t>(destination_width);
    if (source_width <= 0) {
        std::memset(out, 0, out_bytes);
        return;
    }
    const auto* in = static_cast<const uint8_t*>(source);
    for (long index = 0; index < count; ++index) {
        const uint8_t* from = in + static_cast<size_t>(index) * static_cast<size_t>(source_width);
        uint8_t* to = out + static_cast<size_t>(index) * static_cast<size_t>(destination_width);
        // Tests the full source width before narrowing, so 0x0100 is copied as a character
        // although its low byte is 0. At a terminator one memset clears the rest: with count 4,
        // width 2 and the terminator at index 2, that is 8 - 4 = 4 bytes.
        if (all_zero(from, source_width)) {
            std::memset(to, 0, out_bytes - static_cast<size_t>(to - out));
            return;
        }
        if (source_width < destination_width) {
            std::memcpy(to, from, static_cast<size_t>(source_width));
            std::memset(to + source_width, 0, static_cast<size_t>(destination_width - source_width));
        } else {
            std::memcpy(to, from, static_cast<size_t>(destination_width));
        }
    }
}

void copy_char_units(void* destination, const void* source, int destination_width, int source_width) {
    if (source_width <= 0) return;
    const auto* in = static_cast<const uint8_t*>(source);
    long count = 0;
    // A terminator at index 0 leaves the count at 0, and copy_units then writes nothing.
    while (!all_zero(in + static_cast<size_t>(count) * static_cast<size_t>(source_width), source_width)) {
        ++count;
    }
    copy_units(destination, source, count, destination_width, source_width);
}

void narrow_to_bytes(uint8_t* destination, const uint16_t* source, long count) {
    // With no room there is no last byte to terminate.
    if (count <= 0) return;
    copy_units(destination, source, count, 1, 2);
    // Replaces the last character when no terminator came within the count: a, b, c with count 3
    // becomes a, b, 0.
    destination[count - 1] = 0;
}

void copy_elements(void* destination, const void* source, size_t count, size_t size) {
    if (count == 0 || size == 0) return;
    std::memcpy(destination, source, count * size);
}
