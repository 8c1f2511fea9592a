/*
 * Exercises the self-wiping buffers and the conversions built on them. The first tests cover
 * allocation, resizing and moves; the next covers assign_units, which copies units without a
 * character set; the last group sends strings through string_to_wide_buffer and back. Contents are
 * compared as vectors made from the counted units.
 */
#include "sys/wiped_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "sys/text_convert.h"

namespace {

// The range ends at Count(), so the spare unit allocated for an empty buffer is not part of the
// result.
std::vector<uint16_t> units_of(const WideBuffer& buffer) { return {buffer.Data(), buffer.Data() + buffer.Count()}; }
std::vector<uint8_t> bytes_of(const ByteBuffer& buffer) { return {buffer.Data(), buffer.Data() + buffer.Count()}; }

TEST(WipedBuffer, EmptyBufferHoldsOneZeroAllocation) {
    ByteBuffer bytes;
    EXPECT_EQ(bytes.Count(), 0u);
    ASSERT_NE(bytes.Data(), nullptr);
    EXPECT_EQ(bytes.Data()[0], 0);
}

TEST(WipedBuffer, ResizeToTheSameCountKeepsTheAllocationAndClearsIt) {
    const uint8_t secret[] = {'p', 'w', 'd'};
    ByteBuffer bytes(secret, 3);
    const uint8_t* before = bytes.Data();
    bytes.Resize(3);
    // The same pointer shows that Resize took its in-place branch, which must still clear the old
    // three bytes.
    EXPECT_EQ(bytes.Data(), before);
    EXPECT_EQ(bytes_of(bytes), (std::vector<uint8_t>{0, 0, 0}));
    bytes.Resize(5);
    EXPECT_EQ(bytes_of(bytes), (std::vector<uint8_t>(5, 0)));
}

TEST(WipedBuffer, MoveLeavesTheSourceEmpty) {
    const uint16_t text[] = {'h', 'i'};
    WideBuffer source(text, 2);
    WideBuffer target(std::move(source));
    EXPECT_EQ(units_of(target), (std::vector<uint16_t>{'h', 'i'}));
    EXPECT_EQ(source.Count(), 0u);
    // The source has no allocation after the first move, so assigning to it and then resizing it
    // shows that a moved-from buffer can be used again.
    source = std::move(target);
    EXPECT_EQ(units_of(source), (std::vector<uint16_t>{'h', 'i'}));
    source.Resize(1);
    EXPECT_EQ(units_of(source), (std::vector<uint16_t>{0}));
}

TEST(AssignUnits, NarrowsAndWidensAcrossBufferKinds) {
    // 0x0141 narrows to its low byte 0x41, and the 'z' after the zero unit must come out as 0, not
    // be copied.
    const uint16_t wide_text[] = {0x0141, 'b', 0, 'z'};
    ByteBuffer narrow;
    assign_units(narrow, wide_text, 4);
    EXPECT_EQ(bytes_of(narrow), (std::vector<uint8_t>{0x41, 'b', 0, 0}));

    WideBuffer wide;
    assign_units(wide, narrow);
    EXPECT_EQ(units_of(wide), (std::vector<uint16_t>{0x41, 'b', 0, 0}));

    // 0xE9 must widen to 0x00E9; a sign-extended copy would give 0xFFE9.
    const uint8_t latin[] = {'a', 0xE9};
    assign_units(wide, latin, 2);
    EXPECT_EQ(units_of(wide), (std::vector<uint16_t>{'a', 0xE9}));
    assign_units(narrow, wide);
    EXPECT_EQ(bytes_of(narrow), (std::vector<uint8_t>{'a', 0xE9}));

    // Count 0 still leaves one allocated unit, so Data() stays non-null.
    assign_units(narrow, wide_text, 0);
    EXPECT_EQ(narrow.Count(), 0u);
    EXPECT_NE(narrow.Data(), nullptr);
}

struct WideStringCase {
    std::string text;
    std::vector<uint16_t> units;
};

TEST(WideBufferText, StringsGainOneZeroUnit) {
    const WideStringCase cases[] = {
        {"", {0}},
        {"abc", {'a', 'b', 'c', 0}},
        {"caf\xE9", {'c', 'a', 'f', 0xE9, 0}},
    };
    for (const auto& c : cases) {
        WideBuffer buffer;
        string_to_wide_buffer(c.text, buffer);
        EXPECT_EQ(units_of(buffer), c.units) << c.text;
        // Starts with old text so that the empty-string case proves the output is replaced, not
        // merely left alone.
        std::string back = "stale";
        ASSERT_TRUE(wide_buffer_to_string(buffer, back));
        EXPECT_EQ(back, c.text);
    }
}

TEST(WideBufferText, ReusedBufferOfTheSameCountHoldsNoOldText) {
    WideBuffer buffer;
    string_to_wide_buffer("secret", buffer);
    string_to_wide_buffer("abc", buffer);
    EXPECT_EQ(units_of(buffer), (std::vector<uint16_t>{'a', 'b', 'c', 0}));
}

TEST(WideBufferText, StringEndsAtTheFirstZeroUnit) {
    // The buffer counts five units, but the text stops at index 2, so 'c' is converted and then
    // dropped.
    const uint16_t units[] = {'a', 'b', 0, 'c', 0};
    WideBuffer buffer(units, 5);
    std::string text;
    ASSERT_TRUE(wide_buffer_to_string(buffer, text));
    EXPECT_EQ(text, "ab");
}

TEST(WideBufferText, EveryLatin1CharacterRoundTrips) {
    std::string all;
    // Starts at 1 because a zero character would end the string on the way back. The 255
    // characters plus the zero unit give the count of 256, with character c at index c - 1.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    WideBuffer buffer;
    string_to_wide_buffer(all, buffer);
    ASSERT_EQ(buffer.Count(), 256u);
    for (int c = 1; c < 256; ++c) ASSERT_EQ(buffer.Data()[c - 1], c);
    std::string back;
    ASSERT_TRUE(wide_buffer_to_string(buffer, back));
    EXPECT_EQ(back, all);
}

}  // namespace
