/*
 * Turns set-2 bytes into key posts: hvuhk_record_scancodes bounds the bytes of one record, and
 * hvuhk_decode collects prefixes in the state until a key byte uses them. With the current map, E0
 * F0 75 becomes code 0xE075, Linux key 103, and posts a release of X key 111.
 */
#include "hvuhk_decoder.h"

#define SCANCODE_EXTENDED 0xE0
#define SCANCODE_RELEASE 0xF0
/* Pause is E1 14 77 E1 F0 14 F0 77: no key of the map, and decoding its
 * bytes one by one would toggle Num Lock. */
#define SCANCODE_PAUSE 0xE1
#define PAUSE_TAIL 7
#define X_KEYCODE_OFFSET 8
#define RECORD_SCANCODE_OFFSET 8

const uint8_t* hvuhk_record_scancodes(const HvxhidRecord* record, size_t* count) {
    const size_t room = HVXHID_RECORD_SIZE - RECORD_SCANCODE_OFFSET;
    const uint32_t n = record->u.keyboard.count;
    *count = n < room ? n : room;
    return (const uint8_t*)record + RECORD_SCANCODE_OFFSET;
}

void hvuhk_decode(HvuhkDecoder* state, const KeldhidKeymap* map, const uint8_t* bytes, size_t count, HvuhkPostKey post,
                  void* context) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (state->skip > 0) {
            --state->skip;
            continue;
        }
        if (b == SCANCODE_PAUSE) {
            state->skip = PAUSE_TAIL;
            state->extended = false;
            state->release = false;
            continue;
        }
        if (b == SCANCODE_EXTENDED) {
            state->extended = true;
            continue;
        }
        if (b == SCANCODE_RELEASE) {
            state->release = true;
            continue;
        }
        /* The signed cast turns 0x83 into -125, the form in which the map stores that code. */
        int32_t code = (int8_t)b;
        if (state->extended) code |= 0xE000;
        uint32_t linux_key = 0;
        if (keldhid_keymap_lookup(map, code, &linux_key)) {
            post(context, (int)linux_key + X_KEYCODE_OFFSET, !state->release);
        }
        /* Cleared even when the lookup fails, so an unknown key's prefixes cannot alter the next
           key. */
        state->extended = false;
        state->release = false;
    }
}
