/*
 * Checks the calculations behind the clients' display calls with tables of inputs and results;
 * they are plain functions and need neither bus nor sandbox.
 */
#include "display_plan.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(DisplayNumber, SecondColonPartUpToTheScreen) {
    struct Case {
        const char* display;
        std::optional<int32_t> number;
    };
    // The number must fill its part completely: ":3.1" gives 3, but ":12abc" gives 0. Only a
    // missing colon or a null text gives no number.
    const Case cases[] = {
        {":0", 0},          {":0.0", 0},
        {"host:10.0", 10},  {":3.1", 3},
        {"host:12.1", 12},  {"a:7:9", 7},
        {":x.1", 0},        {":", 0},
        {":12abc", 0},      {"nocolon", std::nullopt},
        {"", std::nullopt}, {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_number_of(c.display), c.number) << (c.display ? c.display : "(unset)");
    }
}

TEST(ModeIndex, ByWidthFirstThenHeight) {
    struct Case {
        uint32_t width, height;
        int32_t index;
    };
    // 1440x1 still gives 5 by its width, and 1280x960 shares index 4 with 1280x1024.
    const Case cases[] = {
        {800, 600, 0},  {1024, 768, 1}, {1280, 720, 2}, {1280, 800, 3}, {1280, 1024, 4},
        {1280, 960, 4}, {1360, 768, 6}, {1440, 900, 5}, {640, 480, 0},  {1440, 1, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(mode_index_for(c.width, c.height), c.index) << c.width << "x" << c.height;
}

TEST(TerminalStations, ConsecutiveIdsAtMostFive) {
    EXPECT_EQ(stations_of_terminal(0x21, 3), (std::vector<uint32_t>{0x21, 0x22, 0x23}));
    EXPECT_EQ(stations_of_terminal(0x21, 0), std::vector<uint32_t>{});
    EXPECT_EQ(stations_of_terminal(7, 400).size(), kMaxTerminalStations);
}

TEST(LocalRotation, RemainderTakesTheDividendsSign) {
    // -5 % 4 is -1 in C++ and stays so; only the input -1 itself becomes 3.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {1, 1},   {5, 1},   {-1, 3},
                                                 {-4, 0}, {-5, -1}, {-9, -1}, {INT32_MAX, 3}};
    for (const auto& [rotation, local] : cases) EXPECT_EQ(local_rotation(rotation), local) << rotation;
}

}  // namespace
