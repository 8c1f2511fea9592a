// The timer's tick flags and the send loop's order and rates, on a virtual
// clock: the loop's sleep advances the clock and delivers the 10 ms ticks.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link/common/link_signals.h"
#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "link/session/send_loop.h"

namespace {

using std::chrono::microseconds;

class TickFlags : public ::testing::Test {
protected:
    void SetUp() override { SetTickCounters(state_, kFirstTickCount); }

    LinkState state_;
};

TEST_F(TickFlags, TimerBitsComeAfterTwoTicksThenAtTheirRates) {
    std::map<int32_t, std::vector<int>> raised_at;
    for (int tick = 1; tick <= 25; ++tick) {
        const int32_t bits = LinkTimerSignal(state_, SIGALRM);
        for (int32_t bit : {kTickHidControl, kTickVideo, kTickControl}) {
            if (bits & bit) raised_at[bit].push_back(tick);
        }
        EXPECT_EQ(state_.tick_flags.load() & bits, bits) << "raised bits reach the word";
    }
    EXPECT_EQ(raised_at[kTickVideo], (std::vector<int>{2, 7, 12, 17, 22}));
    EXPECT_EQ(raised_at[kTickControl], (std::vector<int>{2, 6, 10, 14, 18, 22}));
    EXPECT_EQ(raised_at[kTickHidControl], (std::vector<int>{2, 12, 22}));
}

TEST_F(TickFlags, OtherSignalsRaiseOnlyTheStreamBitOrNothing) {
    EXPECT_EQ(LinkTimerSignal(state_, SIGUSR2), kTickStreamFrame);
    EXPECT_EQ(LinkTimerSignal(state_, SIGUSR1), 0);
    EXPECT_EQ(LinkTimerSignal(state_, SIGTERM), 0);
    EXPECT_EQ(state_.tick_flags.load(), kTickStreamFrame);

    EXPECT_TRUE(TakeTickFlag(state_, kTickStreamFrame));
    EXPECT_FALSE(TakeTickFlag(state_, kTickStreamFrame)) << "a bit is taken once";
    EXPECT_EQ(state_.tick_flags.load(), 0);
}

// One thread keeps raising the video bit while another takes it and clears
// the control bit: every raise is seen once, and no control bit is lost.
TEST_F(TickFlags, ConcurrentRaiseAndRemovalLoseNoBit) {
    constexpr int kRounds = 20000;
    std::atomic<int> raised{0};
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        for (int i = 0; i < kRounds; ++i) {
            while (state_.tick_flags.load() & kTickVideo) std::this_thread::yield();
            state_.tick_flags.fetch_or(kTickVideo | kTickHidControl);
            raised.fetch_add(1);
        }
        done.store(true);
    });
    int taken = 0;
    while (!done.load() || (state_.tick_flags.load() & kTickVideo)) {
        state_.tick_flags.fetch_or(kTickControl);
        state_.tick_flags.fetch_and(~kTickControl);
        if (TakeTickFlag(state_, kTickVideo)) ++taken;
    }
    raiser.join();
    EXPECT_EQ(taken, kRounds);
    EXPECT_EQ(state_.tick_flags.load(), kTickHidControl) << "the untouched bit stayed";
}

// Consumers that take their bits as the real ones do and note the virtual
// time of each piece of work.
class RecordingWork : public LinkSendWork {
public:
    RecordingWork(LinkState& state, const microseconds& now) : state_(state), now_(now) {}

    void SendAudio() override { Step("audio"); }
    void SendStreamFrame() override {
        Step("stream");
        if (TakeTickFlag(state_, kTickStreamFrame)) Work("stream");
    }
    void RelayVideo() override {
        Step("video");
        if (TakeTickFlag(state_, kTickVideo)) Work("video");
    }
    void SendUsb() override { Step("usb"); }
    void SendHidControl() override {
        Step("hid");
        if (TakeTickFlag(state_, kTickHidControl)) Work("hid");
    }
    void ControlTick() override {
        Step("control");
        state_.tick_flags.fetch_and(~kTickControl);
        Work("control");
    }

    std::vector<std::string> steps;
    std::map<std::string, std::vector<long>> work_ms;

private:
    void Step(const char* name) { steps.emplace_back(name); }
    void Work(const std::string& name) { work_ms[name].push_back(static_cast<long>(now_.count() / 1000)); }
    LinkState& state_;
    const microseconds& now_;
};

class SendLoopTest : public TickFlags {
protected:
    // Advances the clock, delivering a tick at every 10 ms boundary, and ends
    // the loop at `end_`.
    void Sleep(microseconds duration) {
        sleeps_.push_back(duration);
        const microseconds before = now_;
        now_ += duration;
        for (long tick = before.count() / 10000 + 1; tick <= now_.count() / 10000; ++tick)
            LinkTimerSignal(state_, SIGALRM);
        if (now_ >= end_) state_.running.store(0);
        if (on_sleep_) on_sleep_();
    }

    microseconds now_{0};
    microseconds end_{std::chrono::milliseconds(200)};
    std::vector<microseconds> sleeps_;
    std::function<void()> on_sleep_;
};

TEST_F(SendLoopTest, ServesTheWorkInOrderAtTheTimerRates) {
    RecordingWork work(state_, now_);
    // The counters may hold anything from an earlier link.
    SetTickCounters(state_, 7);
    state_.running.store(1);
    pid_t pid_during = 0;
    on_sleep_ = [&] { pid_during = state_.send_loop_pid.load(); };

    EXPECT_EQ(SendLoop(state_, work, [this](microseconds d) { Sleep(d); }), 0);

    EXPECT_EQ(pid_during, getpid());
    EXPECT_EQ(state_.send_loop_pid.load(), 0) << "cleared when the loop ends";
    ASSERT_GE(sleeps_.size(), 2u);
    EXPECT_EQ(sleeps_[0], microseconds(200));
    EXPECT_EQ(sleeps_[1], microseconds(1000));

    // Every pass runs the five steps in order; the control step only on its bit.
    const std::vector<std::string> pass = {"audio", "stream", "video", "usb", "hid"};
    size_t i = 0, passes = 0, control_steps = 0;
    while (i < work.steps.size()) {
        for (const std::string& name : pass) {
            ASSERT_LT(i, work.steps.size());
            ASSERT_EQ(work.steps[i++], name) << "pass " << passes;
        }
        if (i < work.steps.size() && work.steps[i] == "control") ++i, ++control_steps;
        ++passes;
    }
    EXPECT_EQ(passes, sleeps_.size() - 1);
    EXPECT_EQ(control_steps, work.work_ms["control"].size());

    // The first of each comes after two ticks (20 ms), then every 50, 40 and 100 ms.
    EXPECT_EQ(work.work_ms["video"], (std::vector<long>{20, 70, 120, 170}));
    EXPECT_EQ(work.work_ms["control"], (std::vector<long>{20, 60, 100, 140, 180}));
    EXPECT_EQ(work.work_ms["hid"], (std::vector<long>{20, 120}));
    EXPECT_TRUE(work.work_ms["stream"].empty());
}

TEST_F(SendLoopTest, AStreamSignalIsServedOnTheNextPass) {
    RecordingWork work(state_, now_);
    state_.running.store(1);
    bool sent = false;
    on_sleep_ = [&] {
        if (!sent && now_ >= microseconds(33000)) {
            LinkTimerSignal(state_, SIGUSR2);
            sent = true;
        }
    };
    end_ = std::chrono::milliseconds(40);
    SendLoop(state_, work, [this](microseconds d) { Sleep(d); });
    EXPECT_EQ(work.work_ms["stream"], (std::vector<long>{33}));
}

TEST_F(SendLoopTest, EndsWithinOnePassOnceTheRunningFlagFalls) {
    RecordingWork work(state_, now_);
    state_.running.store(0);
    SendLoop(state_, work, [this](microseconds d) { Sleep(d); });
    EXPECT_TRUE(work.steps.empty());

    state_.running.store(1);
    end_ = microseconds(1200);  // falls during the first pass's sleep
    SendLoop(state_, work, [this](microseconds d) { Sleep(d); });
    EXPECT_EQ(work.steps.size(), 5u);  // one pass
}

}  // namespace
