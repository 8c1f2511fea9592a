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

TEST(Clock, GeneratorStaysInFifteenBits) {
    int distinct_high = 0;
    for (int i = 0; i < 10000; ++i) {
        const int value = lcg_rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        if (value >= 16384) ++distinct_high;
    }
    EXPECT_GT(distinct_high, 4000);
    EXPECT_LT(distinct_high, 6000);
}

}  // namespace
