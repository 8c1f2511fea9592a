/* The keyboard driver's key map: PS/2 set-2 scancode codes, as the decoder
 * forms them, to Linux input key codes (X key code = Linux key code + 8). */
#ifndef HVUHK_KEYMAP_H
#define HVUHK_KEYMAP_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KELDHID_KEYMAP_SIZE 106

typedef struct KeldhidKeyPair {
    int32_t scancode; /* 0xE0xx for an extended code */
    uint32_t linux_key;
} KeldhidKeyPair;

typedef struct KeldhidKeymap {
    const KeldhidKeyPair* pairs; /* in insertion order */
    size_t count;
} KeldhidKeymap;

/* NULL when out of memory; released with keldhid_free_keymap. */
KeldhidKeymap* keldhid_create_keymap(void);
void keldhid_free_keymap(KeldhidKeymap* map);

/* False for a code the map does not hold, and for code 0, which is never
 * looked up. */
bool keldhid_keymap_lookup(const KeldhidKeymap* map, int32_t code, uint32_t* linux_key);

#ifdef __cplusplus
}
#endif

#endif
