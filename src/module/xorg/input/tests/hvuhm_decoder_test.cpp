// Mouse records, one after the other as the driver reads them, to the events
// the driver posts, without an X server.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hvuhm_decoder.h"
#include "mouse_record.h"

namespace {

// "press 1", "release 4", "motion 100 50".
using Events = std::vector<std::string>;

struct Case {
    const char* name;
    std::vector<Mouse> records;
    Events expected;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's name,
// not the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Runs the records through one state, so each is decoded against what the ones before it left
// behind. The events come back in the order they were posted.
Events decode(const std::vector<Mouse>& records) {
    Events events;
    // The lambdas capture nothing, so the vector reaches them through the context pointer in the
    // last field.
    const HvuhmPost post{
        [](void* context, int button, bool pressed) {
            static_cast<Events*>(context)->push_back((pressed ? "press " : "release ") + std::to_string(button));
        },
        [](void* context, int x, int y) {
            static_cast<Events*>(context)->push_back("motion " + std::to_string(x) + " " + std::to_string(y));
        },
        &events};
    // Starts with no button held and the pointer at 0 0, which is why a first record at the origin
    // is expected to post nothing.
    HvuhmState state{};
    for (const Mouse& mouse : records) {
        HvxhidRecord record = mouse_record(mouse);
        // Nonzero in every record, so a decoder that took its steps from here would add clicks to
        // cases that expect none.
        record.u.mouse.wheel_delta = 0x7777;  // not read
        hvuhm_decode(&state, &record, &post);
    }
    return events;
}

Events clicks(int button, int times) {
    Events events;
    for (int i = 0; i < times; ++i) {
        events.push_back("press " + std::to_string(button));
        events.push_back("release " + std::to_string(button));
    }
    return events;
}

class MouseRecords : public ::testing::TestWithParam<Case> {};

TEST_P(MouseRecords, PostTheExpectedEvents) { EXPECT_EQ(decode(GetParam().records), GetParam().expected); }

// Bit 0 is button 1, bit 2 is button 2 and bit 1 is button 3. A change in the buttons posts the
// state of all three, then come wheel clicks, then motion if the position differs. For example,
// buttons 1 then 5 at 100 50 give press 1, release 2, release 3 and the motion, then press 1,
// press 2, release 3 with no second motion.
const Case kCases[] = {
    {"first record moves only", {{100, 50, 0, 0}}, {"motion 100 50"}},
    {"nothing at the origin", {{0, 0, 0, 0}}, {}},
    {"left press posts all three",
     {{100, 50, 0, 0}, {100, 50, 1, 0}},
     {"motion 100 50", "press 1", "release 2", "release 3"}},
    {"left to left and middle",
     {{100, 50, 1, 0}, {100, 50, 5, 0}},
     {"press 1", "release 2", "release 3", "motion 100 50", "press 1", "press 2", "release 3"}},
    {"right is bit 1, X button 3", {{0, 0, 2, 0}}, {"release 1", "release 2", "press 3"}},
    {"same buttons again post nothing", {{0, 0, 1, 0}, {0, 0, 1, 0}}, {"press 1", "release 2", "release 3"}},
    {"release all",
     {{0, 0, 7, 0}, {0, 0, 0, 0}},
     {"press 1", "press 2", "press 3", "release 1", "release 2", "release 3"}},
    {"same position twice moves once", {{100, 50, 0, 0}, {100, 50, 0, 0}}, {"motion 100 50"}},
    {"y alone changes", {{100, 50, 0, 0}, {100, 51, 0, 0}}, {"motion 100 50", "motion 100 51"}},
    {"full range position", {{0xFFFF, 0xFFFF, 0, 0}}, {"motion 65535 65535"}},
    {"click with a move lands at the old position",
     {{10, 20, 0, 0}, {30, 40, 1, 0}},
     {"motion 10 20", "press 1", "release 2", "release 3", "motion 30 40"}},
    {"wheel before the motion", {{5, 6, 0, 1}}, {"press 4", "release 4", "motion 5 6"}},
};
INSTANTIATE_TEST_SUITE_P(Table, MouseRecords, ::testing::ValuesIn(kCases));

// Wheel steps as the link writes them (delta / 120): one click per step in
// the step's direction, a fast spin capped, 0 nothing.
TEST(MouseWheel, OneClickPerStepUpToTheCap) {
    // The word is read as signed: 0xFFFE is -2, two clicks of button 5. Ten steps still give ten
    // clicks, while 11 and both ends of the signed range expect the cap; 0x8000 is -32768, which
    // has no positive 16-bit counterpart.
    const struct {
        uint16_t wheel;
        Events expected;
    } cases[] = {
        {0, {}},
        {1, clicks(4, 1)},
        {2, clicks(4, 2)},
        {3, clicks(4, 3)},
        {0xFFFF, clicks(5, 1)},
        {0xFFFE, clicks(5, 2)},
        {static_cast<uint16_t>(-3), clicks(5, 3)},
        {10, clicks(4, 10)},
        {11, clicks(4, HVUHM_MAX_WHEEL_CLICKS)},
        {0x7FFF, clicks(4, HVUHM_MAX_WHEEL_CLICKS)},
        {0x8000, clicks(5, HVUHM_MAX_WHEEL_CLICKS)},
    };
    // Position 0 0 and no buttons match the starting state, so only the wheel can post.
    for (const auto& c : cases) {
        EXPECT_EQ(decode({{0, 0, 0, c.wheel}}), c.expected) << "wheel " << c.wheel;
    }
}

// The wheel is no state: the same steps again click again, and a held button
// is not posted anew around them.
TEST(MouseWheel, RepeatsAndLeavesHeldButtonsAlone) {
    // The first record posts the button change and one click, the second only its click.
    Events expected = {"press 1", "release 2", "release 3"};
    for (const std::string& event : clicks(4, 1)) expected.push_back(event);
    for (const std::string& event : clicks(4, 1)) expected.push_back(event);
    EXPECT_EQ(decode({{0, 0, 1, 1}, {0, 0, 1, 1}}), expected);
}

}  // namespace
