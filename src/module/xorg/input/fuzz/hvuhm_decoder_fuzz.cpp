// The mouse endpoint's records come from another process: any bytes, read as
// records one after the other, give only the five buttons, at most the capped
// number of wheel clicks and positions of the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hvuhm_decoder.h"

namespace {

struct Seen {
    int wheel_clicks = 0;
};

void check_button(void* context, int button, bool pressed) {
    if (button < 1 || button > 5) std::abort();
    if (button >= 4 && pressed) ++static_cast<Seen*>(context)->wheel_clicks;
}

void check_motion(void*, int x, int y) {
    if (x < 0 || x > 0xFFFF || y < 0 || y > 0xFFFF) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HvuhmState state{};
    for (size_t at = 0; at < size; at += sizeof(HvxhidRecord)) {
        HvxhidRecord record{};
        const size_t n = size - at < sizeof record ? size - at : sizeof record;
        std::memcpy(&record, data + at, n);
        Seen seen;
        const HvuhmPost post{check_button, check_motion, &seen};
        hvuhm_decode(&state, &record, &post);
        if (seen.wheel_clicks > HVUHM_MAX_WHEEL_CLICKS) std::abort();
    }
    return 0;
}
