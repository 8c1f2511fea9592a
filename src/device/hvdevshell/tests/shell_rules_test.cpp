// The shell's rules as tables: each row is a situation and what the shell
// must do in it.
#include "shell_rules.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <vector>

namespace hvdevshell {
namespace {

using namespace std::chrono_literals;

TEST(HeadOfInput, UniqThenPhysNameTheHead) {
    struct Row {
        const char* uniq;
        const char* phys;
        std::optional<int> head;
    };
    const Row rows[] = {
        {"tovanehid0", "", 0},
        {"tovanehid1", "", 0},
        {"tovanehid3", "", 1},
        {"tovanehid5\n", "", 2},
        {"tovanehid6", "", std::nullopt},  // k / 2 = 3: no such head
        {"", "usb-spear-ehci.0-1.3/input0", 0},
        {"", "usb-spear-ehci.0-1.1", 2},
        {"", "usb-spear-ehci.0-1.4", std::nullopt},  // 3 - 4 < 0
        {"tovanehid2", "usb-spear-ehci.0-1.3", 1},   // uniq wins
        {"tovanehidx", "usb-spear-ehci.0-1.2", 1},   // no number: phys decides
        {"xtovanehid2", "", std::nullopt},
        {"", "usb-spear-ehci.0-1.", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(head_of_input(row.uniq, row.phys), row.head) << row.uniq << " | " << row.phys;
}

std::vector<uint8_t> events(std::initializer_list<input_event> list) {
    std::vector<uint8_t> bytes(list.size() * sizeof(input_event));
    std::memcpy(bytes.data(), list.begin(), bytes.size());
    return bytes;
}

input_event event(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

// The second record of a read decides: a key press yields its code, a mouse
// button none, so a click never starts a client.
TEST(DecodeEvents, SecondRecordDecidesAndMouseButtonsAreNoKey) {
    const input_event sync = event(EV_SYN, 0, 0);
    struct Row {
        std::vector<uint8_t> bytes;
        bool pressed;
        int key;
    };
    const Row rows[] = {
        {events({event(EV_MSC, 4, 30), event(EV_KEY, 30, 1), sync}), true, 30},  // 'A' pressed
        {events({sync, event(EV_KEY, kKeyF5, 1)}), true, kKeyF5},
        {events({sync, event(EV_KEY, kKeyEsc, 0)}), false, 0},  // released
        {events({sync, event(EV_KEY, BTN_LEFT, 1)}), true, 0},
        {events({sync, event(EV_KEY, BTN_RIGHT, 1)}), true, 0},
        {events({sync, event(EV_KEY, BTN_MIDDLE, 1)}), true, 0},
        {events({sync, event(EV_KEY, BTN_SIDE, 1)}), true, BTN_SIDE},  // 275 is a key
        {events({sync, event(EV_REL, REL_Y, 1)}), true, 0},            // a move by one counts as a press
        {events({sync, event(EV_REL, REL_X, 1)}), false, 0},           // code 0 never does
        {events({sync, event(EV_REL, REL_X, 5)}), false, 0},
        {events({event(EV_KEY, 30, 1)}), false, 0},  // one record: nothing decides
        {{}, false, 0},
    };
    for (const Row& row : rows) {
        const TurnInput turn = decode_events(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(turn.pressed, row.pressed) << row.bytes.size();
        EXPECT_EQ(turn.key, row.key) << row.bytes.size();
    }
    // A read cut inside the second record decides nothing.
    const auto two = events({sync, event(EV_KEY, 30, 1)});
    EXPECT_EQ(decode_events(two.data(), two.size() - 1).key, 0);
}

// Delay 5: powered down after 300 s without input, up again at the next
// key; delay 0 keeps the display up.
TEST(DisplayRule, BlanksAfterTheDelayAndWakesOnActivity) {
    const Clock::time_point start{};
    DisplayState state{true, start};
    EXPECT_EQ(apply_display_rule(5min, false, start + 300s, state), DisplayChange::kNone);
    EXPECT_EQ(apply_display_rule(5min, false, start + 301s, state), DisplayChange::kDown);
    EXPECT_FALSE(state.up);
    EXPECT_EQ(apply_display_rule(5min, false, start + 900s, state), DisplayChange::kNone);
    EXPECT_EQ(apply_display_rule(5min, true, start + 901s, state), DisplayChange::kUp);
    EXPECT_TRUE(state.up);
    // The idle time restarted when it came up.
    EXPECT_EQ(apply_display_rule(5min, false, start + 1200s, state), DisplayChange::kNone);
    EXPECT_EQ(apply_display_rule(5min, false, start + 1202s, state), DisplayChange::kDown);

    DisplayState never{false, start};
    EXPECT_EQ(apply_display_rule(0min, false, start + 10000s, never), DisplayChange::kUp);
    EXPECT_EQ(apply_display_rule(0min, false, start + 20000s, never), DisplayChange::kNone);
}

// Three servers that all refuse: head 1 tries each in turn, then gives up.
TEST(ResultRule, UnreachableServersRotateThenGiveUp) {
    const std::vector<std::string> lines = {"a", "b", "c"};
    CycleState state;
    state.server_count = 3;
    std::vector<std::string> tried = {*pick_server(lines, true, 3, state.rotation)};
    for (;;) {
        const auto server = pick_server(lines, true, 3, state.rotation);
        const ResultStep step = unreachable_on_leading_head(server.has_value(), state);
        if (!step.retry) {
            EXPECT_EQ(step.picture, kPictureCannotConnect);
            EXPECT_TRUE(step.gave_up);
            break;
        }
        tried.push_back(*server);
    }
    EXPECT_EQ(tried, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(state.flags & kFlagGaveUp);
    // The other heads show "cannotconnect" from now on.
    EXPECT_EQ(unreachable_on_other_head(state.flags).picture, kPictureCannotConnect);
    EXPECT_TRUE(unreachable_on_other_head(0).retry);

    // With one fixed server the first refusal gives up, and so does a
    // server that cannot be chosen again.
    CycleState single;
    single.server_count = 1;
    EXPECT_TRUE(unreachable_on_leading_head(true, single).gave_up);
    CycleState unchosen;
    unchosen.server_count = 3;
    EXPECT_TRUE(unreachable_on_leading_head(false, unchosen).gave_up);
    EXPECT_EQ(unchosen.connect_failures, 0);
}

// Eleven runs in a row ending with status 1 show "unknown" and stop the
// retries; statuses 0 and 5 clear the count.
TEST(ResultRule, SessionErrorsOnTheLeadingHead) {
    CycleState state;
    state.connect_failures = 2;
    for (int run = 1; run <= 10; ++run) {
        const ResultStep step = session_end_on_leading_head(1, state);
        EXPECT_TRUE(step.retry) << run;
        EXPECT_TRUE(step.reconnect_now);
        EXPECT_EQ(state.connect_failures, 0);
    }
    const ResultStep eleventh = session_end_on_leading_head(1, state);
    EXPECT_FALSE(eleventh.retry);
    EXPECT_EQ(eleventh.picture, kPictureUnknown);
    EXPECT_TRUE(state.flags & kFlagTooManyErrors);

    for (int cleared : {0, 5}) {
        CycleState counted;
        counted.session_errors = 10;
        EXPECT_TRUE(session_end_on_leading_head(cleared, counted).retry);
        EXPECT_EQ(counted.session_errors, 0);
    }
}

TEST(ResultRule, OtherHeadsFollowTheLeadingHead) {
    struct Row {
        unsigned flags;
        std::string_view picture;
        bool retry;
    };
    const Row rows[] = {
        {0, {}, true},
        {kFlagTooManyErrors, kPictureUnknown, false},
        {kFlagLoggedOff, kPictureWaiting, false},
        {kFlagTooManyErrors | kFlagLoggedOff, kPictureUnknown, false},
        {kFlagGaveUp, {}, true},
    };
    for (const Row& row : rows) {
        const ResultStep step = session_end_on_other_head(row.flags);
        EXPECT_EQ(step.picture, row.picture) << row.flags;
        EXPECT_EQ(step.retry, row.retry) << row.flags;
    }
}

TEST(LeadingGate, GivingUpEscAndTheReconnectWindow) {
    const Clock::time_point t{};
    const auto wait = 30s;
    const auto window = 2s;
    struct Row {
        unsigned flags;
        int key;
        Clock::duration since_gave_up;
        std::optional<Clock::duration> since_reconnect;
        LeadingGate gate;
    };
    const Row rows[] = {
        {kFlagGaveUp, kKeyEsc, 1s, std::nullopt, LeadingGate::kStopAuto},
        {kFlagGaveUp, 0, 10s, std::nullopt, LeadingGate::kHold},
        {kFlagGaveUp, 0, 30s, std::nullopt, LeadingGate::kHold},
        {kFlagGaveUp, 0, 31s, std::nullopt, LeadingGate::kReconnect},
        {kFlagGaveUp, 30, 1s, std::nullopt, LeadingGate::kReconnect},  // any other key
        {0, 0, 0s, std::nullopt, LeadingGate::kConnect},
        {0, kKeyEsc, 0s, std::nullopt, LeadingGate::kConnect},  // no session ended yet
        {0, kKeyEsc, 0s, 1s, LeadingGate::kLogoff},
        {0, 0, 0s, 1s, LeadingGate::kHold},
        {0, 30, 0s, 1s, LeadingGate::kHold},
        {0, kKeyEsc, 0s, 3s, LeadingGate::kConnect},
        {0, 0, 0s, 3s, LeadingGate::kConnect},
    };
    for (const Row& row : rows) {
        const Clock::time_point now = t + 100s;
        std::optional<Clock::time_point> reconnect;
        if (row.since_reconnect) reconnect = now - *row.since_reconnect;
        EXPECT_EQ(leading_head_gate(row.flags, row.key, now, now - row.since_gave_up, reconnect, wait, window),
                  row.gate)
            << row.flags << " key " << row.key;
    }
}

TEST(ManualResult, PicturesAfterAClientRun) {
    EXPECT_EQ(manual_result(-1).picture, kPictureUnknown);
    EXPECT_EQ(manual_result(4).picture, kPictureCannotConnect);
    EXPECT_TRUE(manual_result(4).pause);
    for (int status : {0, 1, 5, 6}) {
        EXPECT_TRUE(manual_result(status).picture.empty()) << status;
        EXPECT_FALSE(manual_result(status).pause);
    }
}

TEST(PickServer, RotationOnlyInGroupMode) {
    const std::vector<std::string> lines = {"one", "two"};
    std::size_t rotation = 1;
    EXPECT_EQ(pick_server(lines, false, 1, rotation), "one");
    EXPECT_EQ(rotation, 1u);
    EXPECT_EQ(pick_server(lines, true, 2, rotation), "two");
    EXPECT_EQ(rotation, 0u);
    EXPECT_EQ(pick_server(lines, true, 2, rotation), "one");
    // The program wrote fewer lines than servers given.
    std::size_t past = 1;
    EXPECT_EQ(pick_server({"one"}, true, 2, past), std::nullopt);
    EXPECT_EQ(pick_server({}, false, 1, past), std::nullopt);

    EXPECT_EQ(trim_line("server\n"), "server");
    EXPECT_EQ(trim_line(std::string(200, 'x')).size(), 127u);
}

}  // namespace
}  // namespace hvdevshell
