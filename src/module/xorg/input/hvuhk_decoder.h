/* The keyboard driver's scancode decoder: PS/2 set-2 bytes of the keyboard
 * endpoint's records to key presses and releases. Its prefix state lives
 * across records, so a prefix at the end of one record applies to the first
 * byte of the next. No X calls: the caller posts the keys. */
#ifndef HVUHK_DECODER_H
#define HVUHK_DECODER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "hvuhk_keymap.h"
#include "hvxhid.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HvuhkDecoder {
    bool extended;
    bool release;
    unsigned skip; /* bytes of the Pause sequence still to drop */
} HvuhkDecoder;

/* Called once per key, with the X key code. */
typedef void (*HvuhkPostKey)(void* context, int x_keycode, bool pressed);

/* The scancode bytes of a keyboard record: its count, never beyond the bytes
 * the record holds. */
const uint8_t* hvuhk_record_scancodes(const HvxhidRecord* record, size_t* count);

void hvuhk_decode(HvuhkDecoder* state, const KeldhidKeymap* map, const uint8_t* bytes, size_t count, HvuhkPostKey post,
                  void* context);

#ifdef __cplusplus
}
#endif

#endif
