/*
 * Checks the life of an object that carries its own reference count and is shared by holders.
 * Counted adds one to a global counter in its destructor, so tests can tell when and how often an
 * object dies. Holders built from the same raw pointer share one count, and the object is
 * destroyed when the last of them lets go. The final two tests count from several threads and
 * across fork.
 */
#include "sys/pointer_object.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Atomic because a destructor may run on any thread; SetUp sets it back to 0 for each test.
std::atomic<int> g_destroyed{0};

class Counted : public CxPointerObject {
public:
    ~Counted() override { ++g_destroyed; }
};

class HolderTest : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
};

TEST_F(HolderTest, SecondHolderDestroysAtCountOne) {
    auto* object = new Counted;
    CxAutoCastPointer<Counted> first(object);
    {
        CxAutoCastPointer<Counted> second(object);
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(g_destroyed, 0);
    first.Reset();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(first);
}

TEST_F(HolderTest, AssigningHeldObjectKeepsItAlive) {
    auto* object = new Counted;
    CxAutoCastPointer<Counted> holder(object);
    // The holder has the sole reference here. Dropping the old object before counting the new one
    // would take the count from 1 to 0 and destroy the object being assigned.
    holder.Assign(object);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(holder.Get(), object);
}

TEST_F(HolderTest, AssignDropsOldAndAssignNullEmpties) {
    CxAutoCastPointer<Counted> holder(new Counted);
    holder.Assign(new Counted);
    EXPECT_EQ(g_destroyed, 1);
    holder.Assign(nullptr);
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_FALSE(holder);
}

TEST_F(HolderTest, ResetAndGetReportsSurvival) {
    auto* object = new Counted;
    CxAutoPointer a(object);
    CxAutoPointer b(object);
    // With two holders the first release goes from 2 to 1 and returns the live object; the second
    // goes from 1 to 0, destroys it and returns null.
    EXPECT_EQ(a.ResetAndGet(), object);
    EXPECT_EQ(b.ResetAndGet(), nullptr);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(HolderTest, DetachNeverDestroys) {
    auto* object = new Counted;
    CxAutoPointer holder(object);
    // Detach lowers the count to 0 without deleting, so the caller now owns the object and has to
    // dispose of it, as DeleteIfUnreferenced does below.
    EXPECT_EQ(holder.Detach(), object);
    EXPECT_EQ(object->RefCount(), 0);
    EXPECT_EQ(g_destroyed, 0);
    CxPointerObject::DeleteIfUnreferenced(object);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(HolderTest, DeleteIfUnreferencedSparesHeldObject) {
    auto* object = new Counted;
    CxAutoPointer holder(object);
    CxPointerObject::DeleteIfUnreferenced(object);
    EXPECT_EQ(g_destroyed, 0);
}

TEST_F(HolderTest, ManyThreadsCopyAndDropDestroyOnce) {
    auto* object = new Counted;
    {
        CxAutoCastPointer<Counted> root(object);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([object] {
                for (int i = 0; i < 100000; ++i) {
                    // Each pass takes two references and drops both. root holds one throughout, so
                    // the count cannot reach 0 until the threads are joined and root leaves its
                    // scope.
                    CxAutoCastPointer<Counted> copy(object);
                    CxAutoCastPointer<Counted> other;
                    other.Assign(copy.Get());
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(HolderTest, ForkWhileOthersCountLeavesChildUsable) {
    auto* object = new Counted;
    CxAutoCastPointer<Counted> root(object);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) CxAutoCastPointer<Counted> copy(object);
    });
    for (int i = 0; i < 20; ++i) {
        // The child gets just the forking thread, so busy does not run there and could never
        // release a lock it held at that moment.
        pid_t child = fork();
        if (child == 0) {
            CxAutoCastPointer<Counted> copy(object);  // would spin for ever on a lock held at fork
            // Leaves without running destructors or exit handlers, which belong to the parent's
            // test run.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
    }
    stop = true;
    busy.join();
}

}  // namespace
