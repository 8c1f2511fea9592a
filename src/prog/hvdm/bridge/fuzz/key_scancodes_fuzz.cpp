// The keyboard endpoint's records come from another process: any run of
// 576-byte records must give key strokes with X keycodes, or nothing, with
// the decoder's prefix state carried from record to record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "key_scancodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder;
    for (size_t offset = 0; offset < size; offset += sizeof(HvxhidRecord)) {
        HvxhidRecord record{};
        const size_t left = size - offset;
        std::memcpy(&record, data + offset, left < sizeof record ? left : sizeof record);
        for (const KeyStroke& stroke : decoder.StrokesOf(KeyboardScancodes(record))) {
            if (stroke.keycode < 8 || stroke.keycode > 255) std::abort();
        }
    }
    return 0;
}
