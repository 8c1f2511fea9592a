// Every test starts in a fresh, empty SysV IPC namespace of its own, so
// keys never meet the host's objects or another test's, and what a test
// leaves behind vanishes with the namespace. Needs root, fails loudly without.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstring>

class IpcNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "cannot make an IPC namespace: " << strerror(errno);
    }
};
