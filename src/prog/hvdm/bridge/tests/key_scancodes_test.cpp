// Set-2 scancodes of the keyboard endpoint's records to X key strokes.
#include "key_scancodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One table row: the runs go to a single decoder in order, and strokes lists everything they yield
// together.
struct StrokeCase {
    const char* name;
    std::vector<std::vector<uint8_t>> records;  // scancode runs, one per record
    std::vector<KeyStroke> strokes;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw contents.
void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.name; }

class KeyStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(KeyStrokes, FollowTheScancodes) {
    // One decoder for the whole case, because a prefix or a pause sequence may begin in one record
    // and end in a later one. A new decoder per record would forget the E0 and F0 of the split
    // cases.
    KeyDecoder decoder;
    ASSERT_TRUE(decoder.Ready());
    std::vector<KeyStroke> strokes;
    for (const std::vector<uint8_t>& run : GetParam().records) {
        for (const KeyStroke& stroke : decoder.StrokesOf(run)) strokes.push_back(stroke);
    }
    // Compares the full list, so an extra stroke fails as well as a missing or reordered one.
    EXPECT_EQ(strokes, GetParam().strokes);
}

// Set 2: 'a' is 1C (Linux key 30, X keycode 38), left Shift 12 (X 50), up
// E0 75 (Linux 103, X 111); F0 marks a release.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyStrokes,
    ::testing::Values(
        StrokeCase{"PressAndRelease", {{0x1C, 0xF0, 0x1C}}, {{38, true}, {38, false}}},
        StrokeCase{
            "ShiftedKey", {{0x12, 0x1C, 0xF0, 0x1C, 0xF0, 0x12}}, {{50, true}, {38, true}, {38, false}, {50, false}}},
        StrokeCase{"ExtendedKey", {{0xE0, 0x75, 0xE0, 0xF0, 0x75}}, {{111, true}, {111, false}}},
        StrokeCase{"PrefixCarriesIntoTheNextRecord", {{0xE0}, {0xF0}, {0x75}}, {{111, false}}},
        StrokeCase{"UnknownExtendedKeyDropped", {{0xE0, 0x12, 0x1C}}, {{38, true}}},
        StrokeCase{"PauseSequenceDropped", {{0xE1, 0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77, 0x1C}}, {{38, true}}},
        StrokeCase{"PauseSplitAcrossRecords", {{0xE1, 0x14, 0x77}, {0xE1, 0xF0, 0x14, 0xF0, 0x77, 0x1C}}, {{38, true}}},
        StrokeCase{"SetOneCodesAreNotTakenForTheirKeys", {{0x1E, 0x9E}}, {{11, true}}},
        StrokeCase{"ZeroCodeIsNoKey", {{0x00, 0xF0, 0x00}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills the whole scancode field whatever the count, so the count alone decides how many codes
// come back.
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
    // 64 is the largest count accepted; 65 yields an empty result and is not cut down to 64.
    EXPECT_EQ(KeyboardScancodes(KeyboardRecord(64)).size(), 64u);
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(0)).empty());
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(65)).empty());
    EXPECT_TRUE(KeyboardScancodes(KeyboardRecord(0xFFFFFFFF)).empty());
    // The count of 2 is valid, so only the command can make this result empty.
    HvxhidRecord mouse = KeyboardRecord(2);
    mouse.command = HVXHID_CMD_MOUSE;
    EXPECT_TRUE(KeyboardScancodes(mouse).empty());
}

}  // namespace
