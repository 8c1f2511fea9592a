// Notify raised on many threads reaches the bus loop's thread once per event.
#include "dbus/notify_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class NotifyHandOffLoop : public ::testing::Test {
protected:
    void SetUp() override {
        hand_off_ = std::make_unique<NotifyHandOff>(dispatcher_, [this] {
            if (std::this_thread::get_id() != loop_id_) ++off_loop_;
            ++sent_;
        });
        loop_ = std::thread([this] {
            loop_id_ = std::this_thread::get_id();
            started_ = true;
            dispatcher_.enter();
        });
        while (!started_) std::this_thread::yield();
    }

    void TearDown() override {
        StopLoop();
        hand_off_.reset();
    }

    void StopLoop() {
        if (!loop_.joinable()) return;
        dispatcher_.leave();
        loop_.join();
    }

    // Waits (generously) until `count` signals were sent.
    bool SentReaches(int count) {
        for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            if (sent_ >= count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    DBus::BusDispatcher dispatcher_;
    std::unique_ptr<NotifyHandOff> hand_off_;
    std::thread loop_;
    std::atomic<std::thread::id> loop_id_{};
    std::atomic<bool> started_{false};
    std::atomic<int> sent_{0};
    std::atomic<int> off_loop_{0};
};

TEST_F(NotifyHandOffLoop, EveryEventFromEveryThreadIsSentOnceOnTheLoop) {
    constexpr int kThreads = 4;
    constexpr int kEvents = 250;
    std::vector<std::thread> raisers;
    for (int t = 0; t < kThreads; ++t) {
        raisers.emplace_back([this] {
            for (int e = 0; e < kEvents; ++e) hand_off_->EmitNotify();
        });
    }
    for (auto& raiser : raisers) raiser.join();
    ASSERT_TRUE(SentReaches(kThreads * kEvents)) << sent_;
    std::this_thread::sleep_for(200ms);  // nothing beyond one per event
    EXPECT_EQ(sent_, kThreads * kEvents);
    EXPECT_EQ(off_loop_, 0);
}

TEST_F(NotifyHandOffLoop, EventsPendingAtDetachAndLaterOnesAreDropped) {
    hand_off_->EmitNotify();
    ASSERT_TRUE(SentReaches(1));
    // Detach belongs to the loop's thread: stop the loop, detach with two
    // events pending, raise one more, and turn the loop here.
    StopLoop();
    loop_id_ = std::this_thread::get_id();
    hand_off_->EmitNotify();
    hand_off_->EmitNotify();
    hand_off_->Detach();
    hand_off_->EmitNotify();
    for (int turn = 0; turn < 3; ++turn) dispatcher_.do_iteration();
    EXPECT_EQ(sent_, 1);
}

}  // namespace
