// The order in which the session of an ended link process is taken apart.
#include "ended_link_session.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Stands for a session: removing it stops it the way a session stops,
// signalling its link process and stopping its display when it still has them.
class FakeSession : public EndedLinkSession {
public:
    FakeSession(pid_t link_pid, std::string display, std::vector<std::string>& events)
        : link_pid_(link_pid), display_(std::move(display)), events_(events) {}

    std::string DetachEndedLink() override {
        events_.push_back("detach");
        link_pid_ = 0;
        return std::exchange(display_, {});
    }

    void Remove() override {
        events_.push_back("remove");
        if (link_pid_ > 0) events_.push_back("SIGTERM " + std::to_string(link_pid_));
        if (!display_.empty()) events_.push_back("StopDisplay " + display_);
    }

private:
    pid_t link_pid_;
    std::string display_;
    std::vector<std::string>& events_;
};

struct Case {
    const char* display;
    std::vector<std::string> expected;
};

TEST(EndedLinkSession, DisplayStoppedOnceAndReapedProcessNeverSignalled) {
    const std::vector<Case> cases = {
        {":105", {"detach", "StopDisplay :105", "remove"}},
        {"", {"detach", "remove"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> events;
        FakeSession session(4321, c.display, events);
        stop_ended_link_session(session, [&](const char* display) {
            events.push_back(std::string("StopDisplay ") + display);
        });
        EXPECT_EQ(events, c.expected) << "display \"" << c.display << "\"";
    }
}

}  // namespace
