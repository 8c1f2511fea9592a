// The decoder and key map together, without an X server: records of
// scancode bytes in, X key events out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hvuhk_decoder.h"
#include "hvuhk_keymap.h"

namespace {

struct KeyEvent {
    int keycode;
    bool pressed;
    bool operator==(const KeyEvent&) const = default;
};

// GoogleTest prints events through this when a comparison fails, so a mismatch reads as "press 38"
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyEvent& e) {
    return out << (e.pressed ? "press " : "release ") << e.keycode;
}

using Record = std::vector<uint8_t>;

// `count` is separate from the number of bytes copied, so a test can claim more scancodes than it
// supplies. The bytes themselves must fit in the record, as the copy has no bound of its own.
HvxhidRecord keyboard_record(const Record& bytes, uint32_t count) {
    HvxhidRecord record{};
    record.command = HVXHID_CMD_KEYBOARD;
    record.u.keyboard.count = count;
    // The scancodes go in at a fixed byte offset instead of through the union's field, so a
    // decoder that looked for them elsewhere would fail these tests.
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + 8, bytes.data(), bytes.size());
    return record;
}

class Decoder : public ::testing::Test {
protected:
    // The map is made by the member initializer before this runs; a fatal failure here keeps the
    // test body from decoding with a null map.
    void SetUp() override { ASSERT_NE(map_, nullptr); }
    void TearDown() override { keldhid_free_keymap(map_); }

    // Decodes the records one after the other, as the driver reads them.
    std::vector<KeyEvent> Decode(const std::vector<Record>& records) {
        std::vector<KeyEvent> events;
        for (const Record& bytes : records) {
            const HvxhidRecord record = keyboard_record(bytes, static_cast<uint32_t>(bytes.size()));
            size_t count = 0;
            const uint8_t* scancodes = hvuhk_record_scancodes(&record, &count);
            // `state_` outlives the record and the whole call, so a prefix that ends one record
            // still applies to the first byte of the next.
            hvuhk_decode(&state_, map_, scancodes, count, Post, &events);
        }
        return events;
    }

    // Static, so that it can be passed as a plain function pointer; `context` is the `events`
    // vector of the running Decode call.
    static void Post(void* context, int keycode, bool pressed) {
        static_cast<std::vector<KeyEvent>*>(context)->push_back({keycode, pressed});
    }

    KeldhidKeymap* map_ = keldhid_create_keymap();
    HvuhkDecoder state_{};
};

// The key map as published: Linux key code and set-2 make code; extended
// codes have two bytes.
struct MapEntry {
    int linux_key;
    // Any 0xE0 prefix comes first and the key's own byte last, which the building of release codes
    // relies on.
    Record make;
};

const MapEntry kPublishedMap[] = {
    {0, {0x00}},         {1, {0x76}},         {2, {0x16}},         {3, {0x1E}},         {4, {0x26}},
    {5, {0x25}},         {6, {0x2E}},         {7, {0x36}},         {8, {0x3D}},         {9, {0x3E}},
    {10, {0x46}},        {11, {0x45}},        {12, {0x4E}},        {13, {0x55}},        {14, {0x66}},
    {15, {0x0D}},        {16, {0x15}},        {17, {0x1D}},        {18, {0x24}},        {19, {0x2D}},
    {20, {0x2C}},        {21, {0x35}},        {22, {0x3C}},        {23, {0x43}},        {24, {0x44}},
    {25, {0x4D}},        {26, {0x54}},        {27, {0x5B}},        {28, {0x5A}},        {29, {0x14}},
    {30, {0x1C}},        {31, {0x1B}},        {32, {0x23}},        {33, {0x2B}},        {34, {0x34}},
    {35, {0x33}},        {36, {0x3B}},        {37, {0x42}},        {38, {0x4B}},        {39, {0x4C}},
    {40, {0x52}},        {41, {0x0E}},        {42, {0x12}},        {43, {0x5D}},        {86, {0x61}},
    {44, {0x1A}},        {45, {0x22}},        {46, {0x21}},        {47, {0x2A}},        {48, {0x32}},
    {49, {0x31}},        {50, {0x3A}},        {51, {0x41}},        {52, {0x49}},        {89, {0x51}},
    {53, {0x4A}},        {54, {0x59}},        {55, {0x7C}},        {56, {0x11}},        {57, {0x29}},
    {58, {0x58}},        {59, {0x05}},        {60, {0x06}},        {61, {0x04}},        {62, {0x0C}},
    {63, {0x03}},        {64, {0x0B}},        {65, {0x83}},        {66, {0x0A}},        {67, {0x01}},
    {68, {0x09}},        {69, {0x77}},        {70, {0x7E}},        {71, {0x6C}},        {72, {0x75}},
    {73, {0x7D}},        {74, {0x7B}},        {75, {0x6B}},        {76, {0x73}},        {77, {0x74}},
    {78, {0x79}},        {79, {0x69}},        {80, {0x72}},        {81, {0x7A}},        {82, {0x70}},
    {83, {0x71}},        {96, {0xE0, 0x5A}},  {97, {0xE0, 0x14}},  {98, {0xE0, 0x4A}},  {87, {0x78}},
    {88, {0x07}},        {100, {0xE0, 0x11}}, {102, {0xE0, 0x6C}}, {103, {0xE0, 0x75}}, {104, {0xE0, 0x7D}},
    {105, {0xE0, 0x6B}}, {106, {0xE0, 0x74}}, {107, {0xE0, 0x69}}, {108, {0xE0, 0x72}}, {109, {0xE0, 0x7A}},
    {110, {0xE0, 0x70}}, {111, {0xE0, 0x71}}, {125, {0xE0, 0x1F}}, {126, {0xE0, 0x27}}, {127, {0xE0, 0x2F}},
    {99, {0xE0, 0x7C}},
};

// Derives the release code from the make code: {E0, 75} becomes {E0, F0, 75}, and the record E0 75
// E0 F0 75 must give press 111 and release 111, as Linux key 103 plus 8 is 111.
TEST_F(Decoder, EveryMapEntryPressesAndReleasesItsKey) {
    // Without the size check, an entry missing from this table would go untested unnoticed.
    ASSERT_EQ(std::size(kPublishedMap), size_t{KELDHID_KEYMAP_SIZE});
    for (const MapEntry& entry : kPublishedMap) {
        Record release = entry.make;
        // 0xF0 goes before the last byte, so after 0xE0 in an extended code and at the front of a
        // single-byte one.
        release.insert(release.end() - 1, 0xF0);
        Record both = entry.make;
        both.insert(both.end(), release.begin(), release.end());
        // Linux key 0 stands for no key: its byte 0x00 must post neither a press nor a release.
        const std::vector<KeyEvent> expected =
            entry.linux_key == 0 ? std::vector<KeyEvent>{}
                                 : std::vector<KeyEvent>{{entry.linux_key + 8, true}, {entry.linux_key + 8, false}};
        EXPECT_EQ(Decode({both}), expected) << "Linux key " << entry.linux_key;
    }
}

struct Case {
    std::string name;
    std::vector<Record> records;
    std::vector<KeyEvent> expected;
};

// Makes GoogleTest show a failing case by its name rather than by its contents.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case runs on a fresh fixture, so no prefix or held state leaks from one case into another.
class DecoderCases : public Decoder, public ::testing::WithParamInterface<Case> {};

TEST_P(DecoderCases, GivesTheKeyEvents) { EXPECT_EQ(Decode(GetParam().records), GetParam().expected); }

// Byte 0x14 is Linux key 29, hence X keycode 37. It also occurs inside Pause, so these two show
// that it counts as a key only outside that sequence.
const KeyEvent kLeftCtrlDown{37, true}, kLeftCtrlUp{37, false};

// Each case pins a rule about state between bytes. In E0 F0 62 75, the unmapped 62 drops both
// prefixes, so 75 is a plain press of 72 + 8 = 80, not a release of 111. The eight Pause bytes are
// swallowed wherever a record boundary cuts them, and a key after them shows that decoding
// resumes.
INSTANTIATE_TEST_SUITE_P(
    Records, DecoderCases,
    ::testing::Values(
        Case{"PressAndReleaseInOneRecord", {{0x1C, 0xF0, 0x1C}}, {{38, true}, {38, false}}},
        Case{"ExtendedPrefixCarriesIntoTheNextRecord", {{0xE0}, {0x75}}, {{111, true}}},
        Case{"ReleasePrefixCarriesIntoTheNextRecord", {{0x1C}, {0xE0, 0xF0}, {0x75}}, {{38, true}, {111, false}}},
        Case{"SameByteWithoutPrefixIsKeypad8", {{0x75}}, {{80, true}}},
        Case{"F7IsAByteAbove0x7F", {{0x83}}, {{73, true}}},
        Case{"UnknownByteClearsThePrefixes", {{0xE0, 0xF0, 0x62, 0x75}}, {{80, true}}},
        Case{"ZeroByteIsNeverAKey", {{0x00, 0x1C}}, {{38, true}}},
        Case{"PauseInOneRecordPostsNothing", {{0xE1, 0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77, 0x1C}}, {{38, true}}},
        Case{"PauseSplitAfterE1PostsNothing",
             {{0xE1}, {0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77}, {0x1C}},
             {{38, true}}},
        Case{"PauseSplitInsideItsTailPostsNothing",
             {{0x14, 0xE1, 0x14, 0x77}, {0xE1, 0xF0, 0x14, 0xF0, 0x77, 0xF0, 0x14}},
             {kLeftCtrlDown, kLeftCtrlUp}},
        Case{"PauseDropsAPendingPrefix", {{0xE0, 0xE1, 0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77, 0x75}}, {{80, true}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The count comes from another process: never read past the record.
TEST_F(Decoder, CountIsBoundedByTheRecord) {
    // The first count fills the record exactly, the next is one too many and the last is the
    // largest possible; all three must come out as 568.
    for (uint32_t count : {568u, 569u, 0xFFFFFFFFu}) {
        const HvxhidRecord record = keyboard_record({0x1C}, count);
        size_t n = 0;
        const uint8_t* bytes = hvuhk_record_scancodes(&record, &n);
        EXPECT_EQ(n, 568u) << count;
        // The start plus the bounded count must land exactly on the record's end, which also
        // checks the returned start.
        EXPECT_EQ(bytes + n, reinterpret_cast<const uint8_t*>(&record) + sizeof record);
    }
    // A count within the bound passes through unchanged: 2 stays 2 although three bytes were
    // copied in.
    const HvxhidRecord small = keyboard_record({0x1C, 0xF0, 0x1C}, 2);
    size_t n = 0;
    hvuhk_record_scancodes(&small, &n);
    EXPECT_EQ(n, 2u);
}

}  // namespace
