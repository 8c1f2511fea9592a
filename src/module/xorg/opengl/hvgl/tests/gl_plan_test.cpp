// The scale planner as one table: maximum size, unscaled limits, byte
// budget, YCbCr's even sizes, and limits that leave nothing to show.
#include <gtest/gtest.h>

#include <climits>

#include "gl_plan.h"

namespace {

// Larger than every picture side in the table, so a row using it leaves that limit out of play.
constexpr int kBig = 1 << 20;
constexpr int64_t kBudget = 2097152;  // the examples' maxuncompressed

// One call of the planner: its inputs and, in plan, the factors and size it must give. The text in
// what also becomes the test's name.
struct PlanRow {
    const char* what;
    int code, width, height, max_width, max_height, limit_width, limit_height;
    int64_t budget;
    GlScalePlan plan;
};

// A factor is the smallest whole divisor that meets the limits: 4096 / 4 = 1024 exceeds 960 but
// 4096 / 5 = 819 fits, and 4096 / 6 = 682 exceeds 600 but 4096 / 7 = 585 fits. Code 1 also drops
// to an even size: 2103 / 3 = 701 becomes 700. With a zero budget the factors grow in turn, sy
// first: at 6 and 6 an 8 x 6 picture is still 1 x 1, and sy 7 brings its height to 0, shown as 1.
constexpr PlanRow kPlans[] = {
    {"full HD in a full HD screen", 4, 1920, 1080, 1920, 1080, 960, 600, kBudget, {2, 2, 960, 540}},
    {"720p in a 1024 x 768 screen", 4, 1280, 720, 1024, 768, 960, 600, kBudget, {2, 2, 640, 360}},
    {"4096 square in a 1024 x 768 screen", 4, 4096, 4096, 1024, 768, 960, 600, kBudget, {5, 7, 819, 585}},
    {"YCbCr: 1921 rounds to 1920 and fits", 1, 1921, 1081, 1920, 1080, kBig, kBig, INT64_MAX, {1, 1, 1921, 1081}},
    {"YCbCr sizes are rounded to even once scaled", 1, 1922, 1082, 1920, 1080, kBig, kBig, INT64_MAX, {2, 2, 960, 540}},
    {"YCbCr odd result rounds down", 1, 2103, 1000, 1000, 1000, kBig, kBig, INT64_MAX, {3, 1, 700, 1000}},
    {"the budget grows sy first", 4, 1000, 1000, kBig, kBig, kBig, kBig, 1499999, {1, 2, 1000, 500}},
    {"then sx", 4, 1000, 1000, kBig, kBig, kBig, kBig, 749999, {2, 2, 500, 500}},
    {"zero limits shrink to nothing, shown as 1 x 1", 4, 640, 480, 1920, 1080, 0, 0, kBudget, {641, 481, 1, 1}},
    {"zero limits for YCbCr, shown as 2 x 2", 1, 640, 480, 1920, 1080, 0, 0, kBudget, {321, 241, 2, 2}},
    {"zero maximum size", 4, 640, 480, 0, 0, kBig, kBig, kBudget, {641, 481, 1, 1}},
    {"zero budget", 4, 8, 6, kBig, kBig, kBig, kBig, 0, {6, 7, 1, 1}},
    {"negative limits end as zero limits", 4, 10, 10, -5, kBig, -1, kBig, -1, {11, 1, 1, 10}},
    {"an empty picture needs no scaling", 2, 0, 0, 0, 0, 0, 0, 0, {1, 1, 1, 1}},
};

// GoogleTest finds this by argument lookup and prints the row's text in a failure instead of its
// raw bytes.
void PrintTo(const PlanRow& row, std::ostream* out) { *out << row.what; }

class Planner : public testing::TestWithParam<PlanRow> {};

TEST_P(Planner, PlansFactorsAndSize) {
    const PlanRow& row = GetParam();
    GlScalePlan plan;
    ASSERT_TRUE(gl_plan_scale(row.code, row.width, row.height, row.max_width, row.max_height, row.limit_width,
                              row.limit_height, row.budget, plan));
    EXPECT_EQ(plan.sx, row.plan.sx);
    EXPECT_EQ(plan.sy, row.plan.sy);
    EXPECT_EQ(plan.width, row.plan.width);
    EXPECT_EQ(plan.height, row.plan.height);
}

INSTANTIATE_TEST_SUITE_P(Table, Planner, testing::ValuesIn(kPlans), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, and must differ, so two texts that
    // differ only in punctuation would clash. The cast keeps a negative char out of isalnum, where
    // it is undefined.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
    return name;
});

TEST(Planner, CodeOutsideOneToSevenLeavesTheCallersFactors) {
    for (int code : {0, 8, 9, -1}) {
        // Four different values, so a write to any one field shows up.
        GlScalePlan plan{3, 4, 5, 6};
        EXPECT_FALSE(gl_plan_scale(code, 4096, 4096, 1024, 768, 960, 600, kBudget, plan)) << code;
        EXPECT_EQ(plan.sx, 3);
        EXPECT_EQ(plan.sy, 4);
        EXPECT_EQ(plan.width, 5);
        EXPECT_EQ(plan.height, 6);
    }
}

// Code 1 takes one and a half bytes a pixel, rounded down: 3 x 3 gives 9 * 3 / 2 = 13. For INT_MAX
// squared, tripling first would overflow 64 bits, so the expected value halves first and adds 1
// for the odd product. Code 2 at that size needs three bytes a pixel, which does not fit, and the
// result stops at INT64_MAX.
TEST(Planner, FrameBytes) {
    struct {
        int code, w, h;
        int64_t bytes;
    } const rows[] = {
        {1, 4, 4, 24},
        {1, 3, 3, 13},
        {2, 640, 360, 691200},
        {4, 5, 7, 105},
        {7, 2, 2, 12},
        {0, 4, 4, -1},
        {8, 4, 4, -1},
        {1, 65536, 65536, int64_t(65536) * 65536 * 3 / 2},
        {1, INT_MAX, INT_MAX, int64_t(INT_MAX) * INT_MAX / 2 * 3 + 1},
        {2, INT_MAX, INT_MAX, INT64_MAX},
    };
    for (const auto& r : rows) EXPECT_EQ(gl_frame_bytes(r.code, r.w, r.h), r.bytes) << r.code << " " << r.w;
}

}  // namespace
