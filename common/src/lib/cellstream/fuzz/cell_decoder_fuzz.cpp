// libFuzzer entry for the cell decoder. Input: two bytes that choose the
// capabilities, then messages, each a u16 length and its bytes (the last may
// run to the end). Each message is copied to a buffer of its exact size so
// that the sanitizers catch any read past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byteorder/little_endian.h"
#include "cellstream/cell_decoder.h"
#include "fuzz_switches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CellDecoder decoder(fuzz_switches(data[0], data[1]));
    size_t at = 2;
    while (at < size) {
        size_t length = size - at;
        if (length >= 2) {
            length = std::min<size_t>(byteorder::load_le16(data + at), length - 2);
            at += 2;
        }
        const std::vector<uint8_t> message(data + at, data + at + length);
        decoder.DecodeMessage(message);
        at += length;
    }
    return 0;
}
