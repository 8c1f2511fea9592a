#include "work_thrd.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A worker that counts its runs, takes its lock while it runs as a derived
// worker does around its socket, and reports where it was destroyed.
class CountingWorker : public CWorkThrd {
public:
    explicit CountingWorker(std::promise<std::thread::id>* destroyed = nullptr, bool return_at_once = false)
        : destroyed_(destroyed), return_at_once_(return_at_once) {}
    ~CountingWorker() override {
        if (destroyed_) destroyed_->set_value(std::this_thread::get_id());
    }

    std::atomic<int> runs{0};
    std::atomic<bool> let_go{false};

protected:
    int Run() override {
        ++runs;
        while (!return_at_once_ && Running() && !let_go) {
            Lock();
            Unlock();
            usleep(1000);
        }
        return 0;
    }

private:
    std::promise<std::thread::id>* destroyed_;
    const bool return_at_once_;
};

TEST(WorkThrdTest, StartTwiceMakesOneThread) {
    auto* worker = new CountingWorker;
    EXPECT_EQ(worker->Start(), 0);
    EXPECT_EQ(worker->Start(), 0);
    EXPECT_TRUE(worker->Stop());
    EXPECT_EQ(worker->runs, 1);
    // The thread's reference went with it: the creator's is the last.
    EXPECT_EQ(worker->AddRef(), 2);
    EXPECT_EQ(worker->Release(), 1);
    EXPECT_EQ(worker->Release(), 0);
}

TEST(WorkThrdTest, StopWithoutAThreadDoesNothing) {
    std::promise<std::thread::id> destroyed;
    auto* worker = new CountingWorker(&destroyed);
    EXPECT_TRUE(worker->Stop());
    EXPECT_EQ(worker->runs, 0);
    EXPECT_EQ(worker->Release(), 0);
    EXPECT_EQ(destroyed.get_future().get(), std::this_thread::get_id());
}

TEST(WorkThrdTest, TheBaseRunEndsWhenStopped) {
    auto* worker = new CWorkThrd;
    worker->Start();
    EXPECT_TRUE(worker->Stop());  // within one two-second wait
    EXPECT_EQ(worker->Release(), 0);
}

TEST(WorkThrdTest, TheLastReferenceDroppedOnTheWorkersOwnThread) {
    std::promise<std::thread::id> destroyed;
    std::future<std::thread::id> where = destroyed.get_future();
    auto* worker = new CountingWorker(&destroyed);
    worker->Start();
    EXPECT_EQ(worker->Release(), 1);  // the thread's reference remains
    worker->let_go = true;
    ASSERT_EQ(where.wait_for(30s), std::future_status::ready);
    // Destroyed by the worker's thread, which could not join itself.
    EXPECT_NE(where.get(), std::this_thread::get_id());
}

TEST(WorkThrdTest, ARunThatReturnsAtOnceLeavesTheCreatorsReference) {
    // Either the thread or the creator drops the last reference; both ways
    // the object goes once, after its thread has been joined or let go.
    for (int i = 0; i < 200; ++i) {
        std::promise<std::thread::id> destroyed;
        std::future<std::thread::id> where = destroyed.get_future();
        auto* worker = new CountingWorker(&destroyed, true);
        worker->Start();
        if (i % 2) {
            EXPECT_TRUE(worker->Stop());
        }
        EXPECT_GE(worker->AddRef(), 2);
        worker->Release();
        worker->Release();
        ASSERT_EQ(where.wait_for(30s), std::future_status::ready);
    }
}

}  // namespace
