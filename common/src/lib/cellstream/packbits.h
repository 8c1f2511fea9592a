// PackBits as the YUV cells use it: runs of three or more equal bytes become
// repeat items (control 1 - count, then the byte), all other bytes literal items
// (control count - 1, then the bytes); items hold at most 128 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class CellByteWriter;

void packbits_encode(std::span<const uint8_t> in, CellByteWriter& out);
