// Display numbers: lowest free first, 300 of them from 100.
#include <gtest/gtest.h>

#include "dm_sessions.h"

namespace {

// Acquire hands out 100 and 101. Releasing 100 frees only that number, so the next Acquire returns
// to 100, and the one after skips 101, still in use, to give 102.
TEST(DisplayTable, LowestFreeNumberFirst) {
    DisplayTable table;
    EXPECT_EQ(table.Acquire(), 100);
    EXPECT_EQ(table.Acquire(), 101);
    table.Release(100);
    EXPECT_FALSE(table.Used(100));
    EXPECT_TRUE(table.Used(101));
    EXPECT_EQ(table.Acquire(), 100);
    EXPECT_EQ(table.Acquire(), 102);
}

// With 300 slots the range is 100 to 399; 99 and 400 lie just outside it.
TEST(DisplayTable, FullTableRefusesAndOutOfRangeReleaseIsIgnored) {
    DisplayTable table;
    for (int i = 0; i < DisplayTable::kSlots; ++i) ASSERT_EQ(table.Acquire(), 100 + i);
    EXPECT_EQ(table.Acquire(), -1);
    for (int display : {-1, 0, 99, 400, 1000}) table.Release(display);
    EXPECT_EQ(table.Acquire(), -1);
    table.Release(399);
    EXPECT_EQ(table.Acquire(), 399);
}

}  // namespace
