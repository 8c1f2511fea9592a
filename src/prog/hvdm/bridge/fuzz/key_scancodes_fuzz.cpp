// The keyboard endpoint's records come from another process: any 576 bytes
// read as a record must give key strokes with X keycodes, or nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "key_scancodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HvxhidRecord record{};
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    for (const KeyStroke& stroke : KeyStrokesOf(KeyboardScancodes(record))) {
        if (stroke.keycode < 8 || stroke.keycode > 255) std::abort();
    }
    return 0;
}
