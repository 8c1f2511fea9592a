// Golden-byte helpers: a message is described by the non-zero byte runs it
// must hold, every other byte must be zero.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct ByteRun {
    std::size_t offset;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline std::vector<uint8_t> Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline std::vector<uint8_t> Ascii(const std::string& s) { return {s.begin(), s.end()}; }
// Writes code units, not characters: one outside the basic plane takes two units, hence 4 bytes.
inline std::vector<uint8_t> Utf16Le(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs are applied in order, so where two overlap the later one wins.
inline std::vector<uint8_t> ExpandGolden(std::size_t size, const std::vector<ByteRun>& runs) {
    std::vector<uint8_t> out(size, 0);
    for (const auto& run : runs) {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile
        // here. The loop therefore checks the bound again and writes only the bytes that fit.
        EXPECT_LE(run.offset + run.bytes.size(), size) << "golden run at " << run.offset;
        for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i) {
            out[run.offset + i] = run.bytes[i];
        }
    }
    return out;
}

// Reports the first differing offsets rather than two large dumps.
inline void ExpectSameBytes(std::span<const uint8_t> actual, std::span<const uint8_t> expected) {
    // Stops before expected[i] could run past its end. It leaves only this helper; the calling
    // test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    for (std::size_t i = 0; i < actual.size() && reported < 8; ++i) {
        if (actual[i] != expected[i]) {
            // The offset goes out before std::hex and stays decimal. Without int() the bytes would
            // print as characters.
            ADD_FAILURE() << "byte " << i << ": got 0x" << std::hex << int(actual[i])
                          << ", want 0x" << int(expected[i]);
            ++reported;
        }
    }
}
