// Salts and filler bytes of the link's cryptography. The peer only reads
// these values, so they come straight from the operating system's secure
// generator rather than from a time-mixed counter that could be predicted.
#pragma once

#include <cstdint>
#include <span>

namespace cryptlib {

// x combined with a fresh random word.
uint32_t RandomWord(uint32_t x);

// Fills out with random bytes; nothing happens for an empty span.
void RandomBytes(std::span<uint8_t> out);

}  // namespace cryptlib
