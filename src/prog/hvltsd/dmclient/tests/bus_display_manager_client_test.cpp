// The client's queue against a scripted channel: how many starts are out at
// once, what happens to starts whose callers gave up, and what may overtake
// what. The fake's display manager answers a start only when the test says
// so, and a stop at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "bus_display_manager_client.h"

namespace {

using namespace std::chrono_literals;
using StopOutcome = IDmRequestChannel::StopOutcome;

// What the fake's display manager saw; shared with the test.
struct FakeLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;  // "start <device>", "stop <display>"
    std::deque<IDmRequestChannel::StartAnswer> held;
    size_t most_held = 0;
    int unreached_stops = 0;  // that many stops in a row find nobody
    bool answer_all = false;  // every start is answered at once (":1")

    // Waits for `ready` (checked under the lock), with a generous bound.
    template <typename Ready>
    bool WaitFor(Ready ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, ready);
    }
    size_t Count(const std::string& prefix) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

// Runs posted work on its own thread, as the bus channel does.
class FakeChannel final : public IDmRequestChannel {
public:
    explicit FakeChannel(std::shared_ptr<FakeLog> log) : log_(std::move(log)), thread_([this] { Serve(); }) {}
    ~FakeChannel() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void Post(std::function<void()> work, std::chrono::milliseconds delay) override {
        {
            std::lock_guard lock(mutex_);
            work_.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
        }
        changed_.notify_all();
    }
    void SendStart(const std::string& device, const std::string&, const std::string&, StartAnswer answer) override {
        std::lock_guard lock(log_->mutex);
        log_->events.push_back("start " + device);
        log_->changed.notify_all();
        if (log_->answer_all) {
            Post([answer] { answer(":1"); }, 0ms);
            return;
        }
        log_->held.push_back(std::move(answer));
        log_->most_held = std::max(log_->most_held, log_->held.size());
    }
    void SendStop(const std::string& display, std::chrono::milliseconds, StopAnswer answer) override {
        StopOutcome outcome = StopOutcome::kDone;
        {
            std::lock_guard lock(log_->mutex);
            log_->events.push_back("stop " + display);
            if (log_->unreached_stops > 0) {
                --log_->unreached_stops;
                outcome = StopOutcome::kUnreached;
            }
            log_->changed.notify_all();
        }
        Post([answer, outcome] { answer(outcome); }, 0ms);
    }

    // From the test: the display manager answers its oldest start.
    void AnswerStart(std::optional<std::string> display) {
        StartAnswer answer;
        {
            std::lock_guard lock(log_->mutex);
            answer = std::move(log_->held.front());
            log_->held.pop_front();
        }
        Post([answer, display] { answer(display); }, 0ms);
    }

    // From the test, whatever happened before: no caller is left waiting.
    void AnswerEveryStart() {
        std::deque<StartAnswer> held;
        {
            std::lock_guard lock(log_->mutex);
            log_->answer_all = true;
            held.swap(log_->held);
        }
        for (StartAnswer& answer : held) Post([answer] { answer(":1"); }, 0ms);
    }

private:
    void Serve() {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (work_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = work_.begin();
            if (first->first > std::chrono::steady_clock::now()) {
                changed_.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> work = std::move(first->second);
            work_.erase(first);
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::shared_ptr<FakeLog> log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> work_;
    bool ending_ = false;
    std::thread thread_;
};

class DmClientQueue : public ::testing::Test {
protected:
    std::unique_ptr<BusDisplayManagerClient> MakeClient(std::chrono::milliseconds reply_timeout) {
        auto channel = std::make_unique<FakeChannel>(log_);
        channel_ = channel.get();
        return std::make_unique<BusDisplayManagerClient>(std::move(channel), reply_timeout, 10ms);
    }

    std::shared_ptr<FakeLog> log_ = std::make_shared<FakeLog>();
    FakeChannel* channel_ = nullptr;  // owned by the client
};

// A crowd of devices: their starts go out together, never more than the
// bound at once, and each caller gets its own display.
TEST_F(DmClientQueue, StartsGoOutTogetherUpToTheBound) {
    auto client = MakeClient(60s);
    constexpr int kCallers = 20;
    std::vector<std::optional<std::string>> displays(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] { displays[i] = client->StartDisplay(std::to_string(i), "P", "S"); });
    }
    for (int answered = 0; answered < kCallers; ++answered) {
        const size_t out = static_cast<size_t>(std::min(kDmParallelStarts, kCallers - answered));
        if (!log_->WaitFor([&] { return log_->held.size() == out; })) {
            ADD_FAILURE() << "never " << out << " starts out at once after " << answered << " answers";
            break;
        }
        channel_->AnswerStart(":" + std::to_string(100 + answered));
    }
    channel_->AnswerEveryStart();
    for (std::thread& caller : callers) caller.join();

    std::set<std::string> distinct;
    for (const auto& display : displays) {
        ASSERT_TRUE(display.has_value());
        distinct.insert(*display);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCallers));
    EXPECT_EQ(log_->most_held, static_cast<size_t>(kDmParallelStarts));
}

// Callers that stopped waiting: a start still queued never goes out, and a
// display started for a caller that is gone is stopped, before anything
// asked for later.
TEST_F(DmClientQueue, StartsWhoseCallersGaveUpLeaveNoDisplay) {
    auto client = MakeClient(50ms);  // callers wait 100 ms
    constexpr int kCallers = kDmParallelStarts + 1;
    std::vector<std::thread> callers;
    std::vector<std::optional<std::string>> displays(kCallers);
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] { displays[i] = client->StartDisplay(std::to_string(i), "P", "S"); });
    }
    for (std::thread& caller : callers) caller.join();
    for (const auto& display : displays) EXPECT_FALSE(display.has_value());

    ASSERT_TRUE(log_->WaitFor([&] { return log_->held.size() == static_cast<size_t>(kDmParallelStarts); }));
    for (int i = 0; i < kDmParallelStarts; ++i) channel_->AnswerStart(":" + std::to_string(100 + i));
    client->StopDisplay(":999");
    ASSERT_TRUE(log_->WaitFor([&] { return !log_->events.empty() && log_->events.back() == "stop :999"; }));

    EXPECT_EQ(log_->Count("start "), static_cast<size_t>(kDmParallelStarts)) << "the queued one never went out";
    for (int i = 0; i < kDmParallelStarts; ++i) {
        EXPECT_EQ(log_->Count("stop :" + std::to_string(100 + i)), 1u) << i;
    }
}

// A failed start is nothing to stop: an error answer comes late the same way.
TEST_F(DmClientQueue, ALateRefusalIsNotStopped) {
    auto client = MakeClient(50ms);
    EXPECT_FALSE(client->StartDisplay("1", "P", "S").has_value());
    ASSERT_TRUE(log_->WaitFor([&] { return log_->held.size() == 1; }));
    channel_->AnswerStart(std::nullopt);
    client->StopDisplay(":999");
    ASSERT_TRUE(log_->WaitFor([&] { return !log_->events.empty() && log_->events.back() == "stop :999"; }));
    EXPECT_EQ(log_->Count("stop "), 1u);
}

// A stop asked for before a start goes out before it, also when it has to
// be tried again: the number it frees must not be handed out first.
TEST_F(DmClientQueue, AStartWaitsForTheStopsQueuedBeforeIt) {
    log_->unreached_stops = 2;
    auto client = MakeClient(60s);
    client->StopDisplay(":100");
    std::optional<std::string> display;
    std::thread caller([&] { display = client->StartDisplay("7", "P", "S"); });
    if (log_->WaitFor([&] { return log_->held.size() == 1; })) channel_->AnswerStart(":100");
    channel_->AnswerEveryStart();
    caller.join();
    EXPECT_EQ(display, ":100");
    std::lock_guard lock(log_->mutex);
    EXPECT_EQ(log_->events, (std::vector<std::string>{"stop :100", "stop :100", "stop :100", "start 7"}));
}

// A link stops its display and ends right after: the stop still goes out.
TEST_F(DmClientQueue, AStopQueuedJustBeforeTheEndGoesOut) {
    auto client = MakeClient(5s);
    client->StopDisplay(":100");
    client.reset();
    EXPECT_EQ(log_->Count("stop :100"), 1u);
}

}  // namespace
