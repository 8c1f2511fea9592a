/*
 * Builds expected byte images for tests and compares actual output with them. Numbers and text
 * become byte vectors, which can be joined end to end or laid over a GoldenImage of fixed size at
 * given offsets.
 */
#include "golden_image.h"

#include <gtest/gtest.h>

std::vector<uint8_t> Le32(uint32_t value) { return GoldenImage(4).U32(0, value).Get(); }

std::vector<uint8_t> Le16(uint16_t value) { return GoldenImage(2).U16(0, value).Get(); }

std::vector<uint8_t> Ascii(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Utf16Le(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t unit : text) {
        // The low byte goes first, so 0x20AC becomes AC 20; surrogates are written as separate
        // units.
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> ExpandGolden(size_t size, const std::vector<ByteRun>& runs) {
    GoldenImage image(size);
    for (const ByteRun& run : runs) {
        EXPECT_LE(run.offset + run.bytes.size(), size) << "golden run at " << run.offset;
        // A run past the end is reported but not written.
        if (run.offset + run.bytes.size() <= size) image.Bytes(run.offset, run.bytes);
    }
    return image.Get();
}

void ExpectSameBytes(std::span<const uint8_t> actual, std::span<const uint8_t> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    // Stops after 8 differences, so one shifted field does not flood the log.
    for (size_t i = 0; i < actual.size() && reported < 8; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "byte " << i << ": got 0x" << std::hex << int(actual[i]) << ", want 0x"
                          << int(expected[i]);
            ++reported;
        }
    }
}
