/*
 * Translates the device's input messages into endpoint records by reading the length and type
 * words first and then the fields of that type. Each read is checked against the body's size, so a
 * short body ends as kMalformed.
 */
#include "link/session/input_records.h"

#include <cstring>

#include "linkwire/input_messages.h"

DeviceInput DeviceInputRecord(std::span<const uint8_t> body, HvxhidRecord& record) {
    uint16_t length = 0, type = 0;
    if (!linkwire::GetU16(body, 0, length) || !linkwire::GetU16(body, 2, type)) return DeviceInput::kMalformed;
    // Zeroed first, so that scancodes and fields the message does not set are 0.
    record = HvxhidRecord{};
    if (type == linkwire::kInputKeyboard) {
        // The length includes the two type bytes: 5 means three scancodes and 2 means none.
        // Testing it first also keeps the subtraction below from wrapping.
        if (length < 3) return DeviceInput::kIgnored;
        const size_t count = length - 2u;
        // The count comes from the device, so both the record's capacity and the bytes really
        // received limit it before the copy.
        if (count > HVXHID_MAX_SCANCODES || !linkwire::FitsIn(body.size(), linkwire::kInputHeaderSize, count))
            return DeviceInput::kMalformed;
        record.command = HVXHID_CMD_KEYBOARD;
        record.u.keyboard.count = static_cast<uint32_t>(count);
        std::memcpy(record.u.keyboard.scancodes, body.data() + linkwire::kInputHeaderSize, count);
        return DeviceInput::kKeyboard;
    }
    if (type == linkwire::kInputMouse) {
        uint32_t buttons = 0;
        uint16_t x = 0, y = 0;
        if (!linkwire::GetU32(body, 4, buttons) || !linkwire::GetU16(body, 8, x) || !linkwire::GetU16(body, 10, y))
            return DeviceInput::kMalformed;
        // The cast restores the sign: 0xFF88 becomes -120.
        const auto delta = static_cast<int16_t>(buttons >> linkwire::kInputWheelDeltaShift);
        record.command = HVXHID_CMD_MOUSE;
        record.u.mouse.x = x;
        record.u.mouse.y = y;
        record.u.mouse.buttons = static_cast<uint16_t>(buttons & linkwire::kInputButtonsMask);
        record.u.mouse.wheel_delta = delta;
        // Division rounds towards zero, so a turn smaller than one step gives 0 steps and shows
        // only in wheel_delta.
        record.u.mouse.wheel_steps = static_cast<int16_t>(delta / linkwire::kWheelDeltaPerStep);
        return DeviceInput::kMouse;
    }
    return DeviceInput::kIgnored;
}

// Halves are rounded down, so 1366 x 769 gives 683, 384. Buttons and wheel stay 0.
HvxhidRecord CentredMouseRecord(uint32_t width, uint32_t height) {
    HvxhidRecord record{};
    record.command = HVXHID_CMD_MOUSE;
    record.u.mouse.x = static_cast<uint16_t>(width / 2);
    record.u.mouse.y = static_cast<uint16_t>(height / 2);
    return record;
}
