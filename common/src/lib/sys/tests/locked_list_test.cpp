/*
 * Checks a mutex-guarded list of void pointers through its free functions: append, push_unique,
 * pop, remove, contains and the iteration step. The fixture gives each test a fresh list and three
 * int members whose addresses serve as distinct values; the ints themselves are never read. Tests
 * change the list, then compare its order or size with a snapshot from Values(), which takes the
 * lock itself. The iteration test holds the lock over its walk and so uses the unlocked remove.
 */
#include "sys/locked_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class LockedListTest : public ::testing::Test {
protected:
    void SetUp() override { locked_list_init(&list_); }
    void TearDown() override { locked_list_destroy(&list_); }

    // Copies the list from head to tail under the lock. locked_list_next returns the value at the
    // cursor and moves the cursor on, so the loop ends when it becomes null; an empty list gives
    // an empty vector.
    std::vector<void*> Values() {
        std::vector<void*> values;
        locked_list_lock(&list_);
        LockedListNode* cursor = list_.head;
        while (cursor) values.push_back(locked_list_next(&cursor));
        locked_list_unlock(&list_);
        return values;
    }

    LockedList list_;
    int a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(LockedListTest, AppendAddsAtTailPushUniqueAtHead) {
    locked_list_append(&list_, &a_);
    locked_list_append(&list_, &b_);
    locked_list_push_unique(&list_, &c_);
    EXPECT_EQ(Values(), (std::vector<void*>{&c_, &a_, &b_}));
}

TEST_F(LockedListTest, PushUniqueOfPresentValueReturnsExistingNode) {
    LockedListNode* first = locked_list_push_unique(&list_, &a_);
    LockedListNode* again = locked_list_push_unique(&list_, &a_);
    EXPECT_EQ(first, again);
    EXPECT_EQ(Values().size(), 1u);
}

TEST_F(LockedListTest, RemoveAndContains) {
    locked_list_append(&list_, &a_);
    locked_list_append(&list_, &b_);
    EXPECT_FALSE(locked_list_remove(&list_, &c_));
    EXPECT_EQ(Values().size(), 2u);
    EXPECT_TRUE(locked_list_remove(&list_, &a_));
    EXPECT_FALSE(locked_list_contains(&list_, &a_));
    EXPECT_TRUE(locked_list_contains(&list_, &b_));
}

TEST_F(LockedListTest, PopTakesHeadAndEmptyGivesNull) {
    EXPECT_EQ(locked_list_pop(&list_), nullptr);
    locked_list_append(&list_, &a_);
    locked_list_append(&list_, &b_);
    EXPECT_EQ(locked_list_pop(&list_), &a_);
    EXPECT_EQ(locked_list_pop(&list_), &b_);
    EXPECT_EQ(locked_list_pop(&list_), nullptr);
}

TEST_F(LockedListTest, RemovingCurrentNodeDuringIterationIsSafe) {
    locked_list_append(&list_, &a_);
    locked_list_append(&list_, &b_);
    locked_list_append(&list_, &c_);
    std::vector<void*> seen;
    locked_list_lock(&list_);
    LockedListNode* cursor = list_.head;
    while (cursor) {
        // Keep the node before stepping: locked_list_next moves cursor to the following node, so
        // unlinking current afterwards does not break the walk.
        LockedListNode* current = cursor;
        void* value = locked_list_next(&cursor);
        seen.push_back(value);
        if (value == &a_ || value == &b_) {
            EXPECT_EQ(locked_list_remove_unlocked(&list_, current), value);
        }
    }
    locked_list_unlock(&list_);
    EXPECT_EQ(seen, (std::vector<void*>{&a_, &b_, &c_}));
    EXPECT_EQ(Values(), (std::vector<void*>{&c_}));
}

TEST_F(LockedListTest, RemoveUnlockedOfForeignNodeGivesNull) {
    locked_list_append(&list_, &a_);
    // This node was never linked into the list, so the removal must find no match and return null
    // instead of its value.
    LockedListNode stranger{nullptr, &b_};
    EXPECT_EQ(locked_list_remove_unlocked(&list_, &stranger), nullptr);
    EXPECT_EQ(locked_list_next(nullptr), nullptr);
}

TEST_F(LockedListTest, MutexIsRecursive) {
    locked_list_lock(&list_);
    locked_list_append(&list_, &a_);  // takes the lock again on the same thread
    EXPECT_TRUE(locked_list_contains(&list_, &a_));
    locked_list_unlock(&list_);
}

}  // namespace
