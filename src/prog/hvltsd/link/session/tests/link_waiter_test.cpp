// The send loop's sleep: only the timer, a wake from another thread or a
// watched descriptor ends it, and the timer's ticks reach the tick flags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "link/session/link_waiter.h"

namespace {

// Wait returns a mask with one bit per source, and 0 when nothing was ready. Comparing with a
// single bit therefore also shows that no other source was reported.
constexpr uint32_t bit(LinkWaiter::Source source) { return 1u << source; }

class LinkWaiterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(waiter_.Ready());
        ASSERT_EQ(pipe(pipe_), 0);
    }
    void TearDown() override {
        close(pipe_[0]);
        close(pipe_[1]);
    }

    LinkState state_;
    LinkWaiter waiter_{state_};
    int pipe_[2] = {-1, -1};
};

TEST_F(LinkWaiterTest, IdleWaitsEndAtTimerTicksWhichRaiseTheTimerBits) {
    ASSERT_TRUE(waiter_.StartTimer());
    SetTickCounters(state_, kFirstTickCount);
    const int32_t all = kTickVideo | kTickControl | kTickHidControl;
    // Nothing clears the flags here, so bits raised at different ticks add up until all three are
    // set. The limit of 100 waits keeps a missing bit from looping forever.
    for (int wait = 0; wait < 100 && (state_.tick_flags.load() & all) != all; ++wait)
        EXPECT_EQ(waiter_.Wait(-1), bit(LinkWaiter::kTimer)) << "nothing else can end an idle wait";
    EXPECT_EQ(state_.tick_flags.load() & all, all) << "the first bits come after two ticks";
}

TEST_F(LinkWaiterTest, AnotherThreadWakesTheLoopOnlyWhileTheWaiterLives) {
    EXPECT_EQ(state_.wake_fd.load() >= 0, true);
    std::thread waker([this] { WakeLinkThread(state_); });
    // Without a timer only the wake can end this wait.
    EXPECT_EQ(waiter_.Wait(-1), bit(LinkWaiter::kWake));
    // Joined before the next wait, so no late wake can arrive and blur the check that the first
    // was used up.
    waker.join();
    EXPECT_EQ(waiter_.Wait(0), 0u) << "a wake is taken once";
    {
        LinkState other;
        { LinkWaiter gone(other); }
        EXPECT_EQ(other.wake_fd.load(), -1);
        WakeLinkThread(other);  // no descriptor is written
    }
}

TEST_F(LinkWaiterTest, AWatchedDescriptorIsReportedOnceUntilArmedAgain) {
    // A new watch is armed from the start: the first report below needs no Arm call.
    waiter_.Watch(LinkWaiter::kAudioSink, pipe_[0]);
    EXPECT_EQ(waiter_.Wait(0), 0u);
    ASSERT_EQ(write(pipe_[1], "x", 1), 1);
    EXPECT_EQ(waiter_.Wait(-1), bit(LinkWaiter::kAudioSink));
    EXPECT_EQ(waiter_.Wait(0), 0u) << "unread input does not spin the loop before the owner wants it";
    // The byte is still unread in the pipe, so arming alone is enough for a second report, with no
    // new write.
    waiter_.Arm(LinkWaiter::kAudioSink);
    EXPECT_EQ(waiter_.Wait(0), bit(LinkWaiter::kAudioSink));

    // Armed again with the byte still unread, so the silence that follows can only come from
    // ending the watch with -1.
    waiter_.Arm(LinkWaiter::kAudioSink);
    waiter_.Watch(LinkWaiter::kAudioSink, -1);
    EXPECT_EQ(waiter_.Wait(0), 0u) << "an ended watch reports nothing";
}

}  // namespace
