// A slow, byte-at-a-time model of the pixel scaler, written from its
// contract rather than from its code: what it returns, which source bytes
// it may read and which destination bytes it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ScaleCase {
    int source_code, destination_code, bits, algorithm;
    int sx, sy, width, height;
    int destination_row_length, source_row_length;
    long byte_length;
};
std::string describe(const ScaleCase& c);

struct ModelOutcome {
    int result = 0;
    std::map<size_t, uint8_t> writes;  // destination offset -> byte
    size_t source_bytes = 0;           // how far the scaler may read
};

// The bytes from the source start that the case may read (0 for an error).
size_t model_source_bytes(const ScaleCase& c);
// `source` holds at least model_source_bytes(c) bytes; reads past it throw.
ModelOutcome model_scale(const ScaleCase& c, const std::vector<uint8_t>& source);
