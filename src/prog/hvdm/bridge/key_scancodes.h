// The session's keyboard records carry PS/2 set-2 scancodes, as a device
// sends them. The bridge decodes them with the terminal keyboard driver's own
// decoder and key map, so a session gets the same keys whichever display
// module runs it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hvuhk_decoder.h"
#include "hvuhk_keymap.h"
#include "hvxhid.h"

struct KeyStroke {
    unsigned keycode = 0;  // X keycode
    bool press = false;
    bool operator==(const KeyStroke&) const = default;
};

// The scancode bytes of a keyboard record; empty when its count is outside
// 1..64 (the record came from another process: nothing past the field is read).
std::span<const uint8_t> KeyboardScancodes(const HvxhidRecord& record);

// Decodes runs of scancodes into key strokes. A prefix (0xE0, 0xF0) or a
// Pause sequence split across records carries over to the next run, as in
// the driver.
class KeyDecoder {
public:
    KeyDecoder();
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // False when the key map could not be built (out of memory).
    bool Ready() const { return map_ != nullptr; }

    // The key strokes of the run, in order; codes without a key are dropped.
    std::vector<KeyStroke> StrokesOf(std::span<const uint8_t> scancodes);

private:
    KeldhidKeymap* map_ = nullptr;
    HvuhkDecoder state_{};
};
