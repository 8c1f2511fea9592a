// The device's input messages as records for the X drivers.
#include <gtest/gtest.h>

#include <vector>

#include "link/session/input_records.h"
#include "linkwire/input_messages.h"

namespace {

using linkwire::KeyboardInputMessage;
using linkwire::MouseButtonWord;
using linkwire::MouseInputMessage;

// The low eight bits of the button word are the buttons, and the signed wheel delta travels in the
// same word. Steps are the delta divided by 120, rounded toward zero: 200 gives 1 and -119 gives
// 0, while the raw delta is kept beside them.
TEST(InputRecords, MouseMessages) {
    struct Case {
        const char* what;
        uint32_t button_word;
        uint16_t buttons;
        int16_t delta;
        int16_t steps;
    };
    const Case cases[] = {
        {"buttons only", MouseButtonWord(5, 0), 5, 0, 0},
        {"buttons 3, one step down", MouseButtonWord(3, -120), 3, -120, -1},
        {"delta 200 truncates to one step", MouseButtonWord(0, 200), 0, 200, 1},
        {"delta -119 is no step", MouseButtonWord(0, -119), 0, -119, 0},
        {"bits 8 to 15 are not buttons", 0xFF00u | 1u, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the checks: the conversion itself has to set each field
        // compared below.
        HvxhidRecord record;
        ASSERT_EQ(DeviceInputRecord(MouseInputMessage(c.button_word, 640, 480), record), DeviceInput::kMouse) << c.what;
        EXPECT_EQ(record.command, HVXHID_CMD_MOUSE);
        EXPECT_EQ(record.u.mouse.x, 640);
        EXPECT_EQ(record.u.mouse.y, 480);
        EXPECT_EQ(record.u.mouse.buttons, c.buttons) << c.what;
        EXPECT_EQ(record.u.mouse.wheel_delta, c.delta) << c.what;
        EXPECT_EQ(record.u.mouse.wheel_steps, c.steps) << c.what;
    }
}

TEST(InputRecords, KeyboardMessagesFitTheRecordOrAreDropped) {
    HvxhidRecord record;
    const std::vector<uint8_t> three = {0x1E, 0x9E, 0x2A};
    ASSERT_EQ(DeviceInputRecord(KeyboardInputMessage(three), record), DeviceInput::kKeyboard);
    EXPECT_EQ(record.command, HVXHID_CMD_KEYBOARD);
    EXPECT_EQ(record.u.keyboard.count, 3u);
    EXPECT_EQ(std::vector<uint8_t>(record.u.keyboard.scancodes, record.u.keyboard.scancodes + 3), three);
    // The record started uninitialised, so a zero after the third scancode has to come from the
    // conversion.
    EXPECT_EQ(record.u.keyboard.scancodes[3], 0);

    // 64 scancodes are the most that is accepted; the table below shows 65 being refused whole,
    // not cut short.
    const std::vector<uint8_t> full(64, 0x41);
    ASSERT_EQ(DeviceInputRecord(KeyboardInputMessage(full), record), DeviceInput::kKeyboard);
    EXPECT_EQ(record.u.keyboard.count, 64u);

    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        DeviceInput expected;
    };
    std::vector<uint8_t> claims_more = KeyboardInputMessage(three);
    // The first byte is the low byte of the length, which counts the two type bytes as well: 2 + 8
    // = 10, where three scancodes would give 5.
    claims_more[0] = 10;  // says 8 scancodes, carries 3
    // Ignored means well formed but with nothing to pass on, such as an empty key list or type 9.
    // Malformed means the bytes do not bear out the message: the mouse case ends after its button
    // word, and {2, 0} has a length but no type.
    const Case cases[] = {
        {"no scancodes", KeyboardInputMessage({}), DeviceInput::kIgnored},
        {"65 scancodes", KeyboardInputMessage(std::vector<uint8_t>(65, 1)), DeviceInput::kMalformed},
        {"count beyond the body", claims_more, DeviceInput::kMalformed},
        {"mouse without position", {10, 0, 3, 0, 1, 0, 0, 0}, DeviceInput::kMalformed},
        {"no header", {2, 0}, DeviceInput::kMalformed},
        {"other type", {2, 0, 9, 0}, DeviceInput::kIgnored},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceInputRecord(c.body, record), c.expected) << c.what;
}

TEST(InputRecords, CentredMouse) {
    // Half of each screen dimension, with no button held and no wheel movement, so the first
    // record cannot cause a click or a scroll.
    const HvxhidRecord record = CentredMouseRecord(1280, 1024);
    EXPECT_EQ(record.command, HVXHID_CMD_MOUSE);
    EXPECT_EQ(record.u.mouse.x, 640);
    EXPECT_EQ(record.u.mouse.y, 512);
    EXPECT_EQ(record.u.mouse.buttons, 0);
    EXPECT_EQ(record.u.mouse.wheel_steps, 0);
}

}  // namespace
