// Scancodes of the keyboard endpoint's records to X key strokes.
#include "key_scancodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct StrokeCase {
    const char* name;
    std::vector<uint8_t> scancodes;
    std::vector<KeyStroke> strokes;
};

void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.name; }

class KeyStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(KeyStrokes, FollowTheScancodes) { EXPECT_EQ(KeyStrokesOf(GetParam().scancodes), GetParam().strokes); }

// 'a' is scancode 0x1E (Linux key 30, X keycode 38); up is E0 48 (key 103).
INSTANTIATE_TEST_SUITE_P(
    Table, KeyStrokes,
    ::testing::Values(StrokeCase{"PressAndRelease", {0x1E, 0x9E}, {{38, true}, {38, false}}},
                      StrokeCase{
                          "ShiftedKey", {0x2A, 0x1E, 0x9E, 0xAA}, {{50, true}, {38, true}, {38, false}, {50, false}}},
                      StrokeCase{"ExtendedKey", {0xE0, 0x48, 0xE0, 0xC8}, {{111, true}, {111, false}}},
                      StrokeCase{"UnknownExtendedKeyDropped", {0xE0, 0x2A, 0x1E}, {{38, true}}},
                      StrokeCase{"PrefixAtTheEndDropped", {0x1E, 0xE0}, {{38, true}}},
                      StrokeCase{"PauseSequenceDropped", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {{38, true}}},
                      StrokeCase{"ZeroCodeIsNoKey", {0x00, 0x80}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

HvxhidRecord KeyboardRecord(uint32_t count) {
    HvxhidRecord record{};
    record.command = HVXHID_CMD_KEYBOARD;
    record.u.keyboard.count = count;
    std::memset(record.u.keyboard.scancodes, 0x1E, sizeof record.u.keyboard.scancodes);
    return record;
}

// The record comes from another process: its count decides how much is read.
TEST(KeyboardScancodes, CountOutsideTheFieldGivesNothing) {
    EXPECT_EQ(KeyboardScancodes(KeyboardRecord(1)).size(), 1u);
    EXPECT_EQ(KeyboardScancodes(KeyboardRecord(64)).size(), 64u);
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(0)).empty());
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(65)).empty());
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(0xFFFFFFFF)).empty());
    HvxhidRecord mouse = KeyboardRecord(2);
    mouse.command = HVXHID_CMD_MOUSE;
    EXPECT_TRUE(KeyboardScancodes(mouse).empty());
}

}  // namespace
