/* The mouse driver's record decoder: one mouse record of the session's mouse
 * endpoint against the previous one gives button, wheel and motion posts.
 * No X calls: the caller posts the events. */
#ifndef HVUHM_DECODER_H
#define HVUHM_DECODER_H

#include <stdbool.h>
#include <stdint.h>

#include "hvxhid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A fast spin is at most this many clicks of one record. */
#define HVUHM_MAX_WHEEL_CLICKS 10

/* What the previous record said; all zero before the first one. */
typedef struct HvuhmState {
    uint16_t x;
    uint16_t y;
    uint16_t buttons;
} HvuhmState;

typedef struct HvuhmPost {
    void (*button)(void* context, int x_button, bool pressed);
    void (*motion)(void* context, int x, int y);
    void* context;
} HvuhmPost;

/* Posts the buttons (all three when the mask changed), then one click of
 * button 4 (up) or 5 (down) per wheel step, then the motion when the position
 * changed, so a click that comes with a move lands at the old position. */
void hvuhm_decode(HvuhmState* state, const HvxhidRecord* record, const HvuhmPost* post);

#ifdef __cplusplus
}
#endif

#endif
