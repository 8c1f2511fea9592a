// The keyboard endpoint's records come from another process: any bytes, read
// as records one after the other with the prefix state carried between them,
// give only X key codes of the map, or nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hvuhk_decoder.h"
#include "hvuhk_keymap.h"

namespace {

void check_key(void*, int x_keycode, bool) {
    if (x_keycode < 9 || x_keycode > 127 + 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KeldhidKeymap* map = keldhid_create_keymap();
    HvuhkDecoder state{};
    for (size_t at = 0; at < size; at += sizeof(HvxhidRecord)) {
        HvxhidRecord record{};
        const size_t n = size - at < sizeof record ? size - at : sizeof record;
        std::memcpy(&record, data + at, n);
        size_t count = 0;
        const uint8_t* bytes = hvuhk_record_scancodes(&record, &count);
        if (count > sizeof record - 8) std::abort();
        hvuhk_decode(&state, map, bytes, count, check_key, nullptr);
    }
    return 0;
}
