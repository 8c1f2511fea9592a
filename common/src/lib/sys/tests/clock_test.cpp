#include "sys/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clock, SubSecondPartsStayInRange) {
    for (int i = 0; i < 20000; ++i) {
        const int ticks = clock_ticks_10ms();
        ASSERT_GE(ticks, 0);
        ASSERT_LE(ticks, 99);
        ASSERT_LT(clock_usec(), 1000000u);
        const int usec = clock_usec32();
        ASSERT_GE(usec, 0);
        ASSERT_LT(usec, 1000000);
    }
}

TEST(Clock, MillisecondClocksFollowTheSystemTime) {
    const uint32_t before = static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)) * 1000u);
    uint32_t microseconds = 1000000;
    const uint32_t whole = clock_ms(&microseconds);
    const uint32_t precise = clock_ftime_ms();
    EXPECT_LT(microseconds, 1000000u);
    // Differences modulo 2^32, so the wrap of the 32-bit value does not matter.
    EXPECT_LE(static_cast<uint32_t>(whole - before), 1000u);
    EXPECT_EQ(static_cast<uint32_t>(whole - before) % 1000u, 0u);
    EXPECT_LT(static_cast<uint32_t>(precise - whole), 2000u);
}

// seed = seed * 22695477 + 1 (mod 2^32), answering bits 16 to 30. The seed's
// start is not fixed, so every seed the first answer allows is tried: one of
// them must reproduce the answers that follow.
TEST(Clock, GeneratorFollowsItsRecurrence) {
    constexpr int kAnswers = 12;
    int answers[kAnswers];
    for (int& answer : answers) answer = lcg_rand();

    auto step = [](uint32_t& seed) {
        seed = seed * 22695477u + 1u;
        return static_cast<int>((seed >> 16) & 0x7FFFu);
    };
    bool reproduced = false;
    // The seed after the first answer: its bits 16 to 30 are that answer.
    for (uint32_t low = 0; low < (1u << 17) && !reproduced; ++low) {
        uint32_t seed = (static_cast<uint32_t>(answers[0]) << 16) | (low & 0xFFFFu) | ((low >> 16) << 31);
        bool same = true;
        for (int k = 1; k < kAnswers && same; ++k) same = step(seed) == answers[k];
        reproduced = same;
    }
    EXPECT_TRUE(reproduced) << "the answers do not follow seed * 22695477 + 1";
}

}  // namespace
