#include "hvuhm_decoder.h"

#define BUTTON_LEFT 0x1
#define BUTTON_RIGHT 0x2
#define BUTTON_MIDDLE 0x4

static void post_buttons(uint16_t mask, const HvuhmPost* post) {
    /* X numbers the middle button 2 and the right one 3. */
    post->button(post->context, 1, (mask & BUTTON_LEFT) != 0);
    post->button(post->context, 2, (mask & BUTTON_MIDDLE) != 0);
    post->button(post->context, 3, (mask & BUTTON_RIGHT) != 0);
}

/* The link writes whole wheel steps (delta / 120): a spin of several notches
 * arrives as several steps in one record. */
static void post_wheel(int16_t steps, const HvuhmPost* post) {
    const int x_button = steps > 0 ? 4 : 5;
    int clicks = steps > 0 ? steps : -(int)steps;
    if (clicks > HVUHM_MAX_WHEEL_CLICKS) clicks = HVUHM_MAX_WHEEL_CLICKS;
    for (int i = 0; i < clicks; ++i) {
        post->button(post->context, x_button, true);
        post->button(post->context, x_button, false);
    }
}

void hvuhm_decode(HvuhmState* state, const HvxhidRecord* record, const HvuhmPost* post) {
    const uint16_t x = record->u.mouse.x;
    const uint16_t y = record->u.mouse.y;
    const uint16_t buttons = record->u.mouse.buttons;
    if (buttons != state->buttons) post_buttons(buttons, post);
    post_wheel(record->u.mouse.wheel_steps, post);
    if (x != state->x || y != state->y) post->motion(post->context, x, y);
    state->x = x;
    state->y = y;
    state->buttons = buttons;
}
