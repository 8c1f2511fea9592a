// The session's keyboard records carry PC scancodes (set 1: bit 7 marks a
// release, 0xE0 introduces an extended key). X keycodes are the Linux key
// numbers plus 8, which for the plain keys are the scancodes themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hvxhid.h"

struct KeyStroke {
    unsigned keycode = 0;  // X keycode
    bool press = false;
    bool operator==(const KeyStroke&) const = default;
};

// The scancode bytes of a keyboard record; empty when its count is outside
// 1..64 (the record came from another process: nothing past the field is read).
std::span<const uint8_t> KeyboardScancodes(const HvxhidRecord& record);

// The key strokes of a run of scancodes, in order. An extended key without
// an X keycode, a prefix at the end of the run and the pause sequence
// (0xE1) are dropped.
std::vector<KeyStroke> KeyStrokesOf(std::span<const uint8_t> scancodes);
