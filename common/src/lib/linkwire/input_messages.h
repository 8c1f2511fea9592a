// The device's input messages on the input slot ("VIRTHID "): u16 length of
// what follows that field, u16 type, then the keyboard's scancodes or the
// mouse's button word and position. Shared by the server's link and the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linkwire/byte_io.h"

namespace linkwire {

constexpr uint16_t kInputKeyboard = 2;
constexpr uint16_t kInputMouse = 3;
constexpr std::size_t kInputHeaderSize = 4;
constexpr std::size_t kInputMouseSize = kInputHeaderSize + 8;
// The button word: buttons in bits 0 to 7, signed wheel delta (1/120 step) in bits 16 to 31.
constexpr uint32_t kInputButtonsMask = 0xFF;
constexpr int kInputWheelDeltaShift = 16;
constexpr int kWheelDeltaPerStep = 120;

inline std::vector<uint8_t> KeyboardInputMessage(std::span<const uint8_t> scancodes) {
    std::vector<uint8_t> body(kInputHeaderSize + scancodes.size());
    PutU16(body, 0, static_cast<uint16_t>(body.size() - 2));
    PutU16(body, 2, kInputKeyboard);
    PutBytes(body, kInputHeaderSize, scancodes);
    return body;
}

inline uint32_t MouseButtonWord(uint8_t buttons, int16_t wheel_delta) {
    return uint32_t(buttons) | uint32_t(uint16_t(wheel_delta)) << kInputWheelDeltaShift;
}

inline std::vector<uint8_t> MouseInputMessage(uint32_t button_word, uint16_t x, uint16_t y) {
    std::vector<uint8_t> body(kInputMouseSize);
    PutU16(body, 0, static_cast<uint16_t>(body.size() - 2));
    PutU16(body, 2, kInputMouse);
    PutU32(body, 4, button_word);
    PutU16(body, 8, x);
    PutU16(body, 10, y);
    return body;
}

}  // namespace linkwire
