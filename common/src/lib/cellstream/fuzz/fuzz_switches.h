// The capabilities a fuzz input chooses with its first two bytes.
#pragma once

#include <cstdint>

#include "cellstream/encoder_caps.h"

// features: bit 0 feature bit 1 (24-bit cells), bit 1 feature bit 3 (3-bit
// indices), bit 2 feature bit 15 (JPEG cells padding); cell_size_choice % 4
// picks a cell size of 8 (field 0), 4, 8 or 16.
EncoderSwitches fuzz_switches(uint8_t features, uint8_t cell_size_choice);
