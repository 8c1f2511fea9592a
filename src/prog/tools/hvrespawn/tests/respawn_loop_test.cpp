// The order of hvrespawn's steps, from scripted answers.
#include "respawn_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

// Answers each step from the front of its queue and writes the step's name to order. An empty
// queue gives a default: no session, a run that ended, a pause that was completed. A case
// therefore lists only the answers that matter to it, and the default id of 0 ends a loop that
// runs on too long.
class ScriptedSteps : public IRespawnSteps {
public:
    std::deque<uint32_t> ids;
    std::deque<RunEnd> runs;
    std::deque<bool> pauses;
    std::string order;

    uint32_t SessionId() override {
        order += "ask ";
        const uint32_t id = ids.empty() ? 0 : ids.front();
        if (!ids.empty()) ids.pop_front();
        return id;
    }
    RunEnd Run() override {
        order += "run ";
        const RunEnd end = runs.empty() ? RunEnd::kEnded : runs.front();
        if (!runs.empty()) runs.pop_front();
        return end;
    }
    bool Pause() override {
        order += "pause ";
        const bool done = pauses.empty() || pauses.front();
        if (!pauses.empty()) pauses.pop_front();
        return done;
    }
};

TEST(Respawn, StepsInOrderUntilTheSessionEndsOrAStop) {
    struct Case {
        const char* what;
        std::deque<uint32_t> ids;
        std::deque<RunEnd> runs;
        std::deque<bool> pauses;
        std::string order;
    };
    const Case cases[] = {
        {"no session", {0}, {}, {}, "ask "},
        {"session for two rounds", {17, 17, 0}, {}, {}, "ask run pause ask run pause ask "},
        {"stopped while the command runs", {17, 17}, {RunEnd::kStopped}, {}, "ask run "},
        {"stopped in the pause", {17, 17}, {}, {false}, "ask run pause "},
    };
    // Each case gets fresh steps, so order starts empty. In the case stopped during the run, the
    // second 17 stays unused: had the loop ignored the stop, order would go on with "pause ask
    // run" instead of ending after "ask run ".
    for (const Case& c : cases) {
        ScriptedSteps steps;
        steps.ids = c.ids;
        steps.runs = c.runs;
        steps.pauses = c.pauses;
        EXPECT_EQ(respawn(steps), 1) << c.what;
        EXPECT_EQ(steps.order, c.order) << c.what;
    }
}

}  // namespace
