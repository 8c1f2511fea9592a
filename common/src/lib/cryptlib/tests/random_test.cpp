/*
 * Checks that the generator fills a span of a given length, and no byte beyond it, with varied
 * output, and that repeated calls give different results.
 */
#include "cryptlib/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace cryptlib;

TEST(RandomTest, FillsExactlyTheRequestedBytes) {
    for (std::size_t length : {1u, 15u, 16u, 17u, 20u, 4096u}) {
        // Eight guard bytes of 0xEE follow the requested span; a write past its end would change
        // one.
        std::vector<uint8_t> buffer(length + 8, 0xEE);
        RandomBytes(std::span(buffer).first(length));
        EXPECT_TRUE(std::all_of(buffer.end() - 8, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        // A length of 1 cannot hold more than four distinct values, so variety is tested from 16
        // bytes up.
        if (length >= 16) {
            std::set<uint8_t> distinct(buffer.begin(), buffer.begin() + length);
            EXPECT_GT(distinct.size(), 4u) << length;
        }
    }
    std::vector<uint8_t> none;
    RandomBytes(none);
}

// Unlike a time-mixed generator, calls in the same millisecond differ.
TEST(RandomTest, BackToBackCallsDiffer) {
    uint8_t a[20], b[20];
    RandomBytes(a);
    RandomBytes(b);
    EXPECT_NE(std::vector<uint8_t>(a, a + 20), std::vector<uint8_t>(b, b + 20));
    std::set<uint32_t> words;
    for (int i = 0; i < 64; ++i) words.insert(RandomWord(0x12345678));
    // The set drops duplicates, so up to three repeats in 64 draws still pass.
    EXPECT_GT(words.size(), 60u);
}

}  // namespace
