// A mouse record as the link writes it, from the four values the tests vary.
#pragma once

#include <cstdint>

#include "hvxhid.h"

struct Mouse {
    uint16_t x;
    uint16_t y;
    uint16_t buttons;
    uint16_t wheel;  // the u16 on the wire; 0xFFFF is one step down
};

inline HvxhidRecord mouse_record(const Mouse& mouse) {
    HvxhidRecord record{};
    record.command = HVXHID_CMD_MOUSE;
    record.u.mouse.x = mouse.x;
    record.u.mouse.y = mouse.y;
    record.u.mouse.buttons = mouse.buttons;
    record.u.mouse.wheel_steps = static_cast<int16_t>(mouse.wheel);
    return record;
}
