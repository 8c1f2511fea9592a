// Which process groups belong to a display: what a stop that ran out of
// time kills. The session process is 100 (its own session and group); the
// daemon is 10 in session and group 10.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "dm_processes.h"

namespace {

constexpr pid_t kLeader = 100;

struct Case {
    const char* what;
    std::vector<ProcessEntry> table;  // pid, parent, group, session, ended
    std::vector<pid_t> groups;
};

const ProcessEntry kDaemon = {10, 1, 10, 10};
const ProcessEntry kLeaderEntry = {kLeader, 10, kLeader, kLeader};

TEST(DisplayProcessGroups, FollowsTheSessionAndTheTree) {
    const Case cases[] = {
        {"the session process alone", {kDaemon, kLeaderEntry}, {kLeader}},
        {"an X server in a group of its own",
         {kDaemon, kLeaderEntry, {101, kLeader, 101, kLeader}, {102, 101, 101, kLeader}},
         {kLeader, 101}},
        {"a grandchild that made a session of its own, found through its parents",
         {kDaemon, kLeaderEntry, {101, kLeader, 101, kLeader}, {102, 101, 102, 102}},
         {kLeader, 101, 102}},
        {"a server handed on to init when the session process ended",
         {kDaemon, {kLeader, 10, kLeader, kLeader}, {101, 1, 101, kLeader}},
         {kLeader, 101}},
        {"the session process gone, its server still in its session",
         {kDaemon, {101, 1, 101, kLeader}, {102, 101, 101, kLeader}},
         {101}},
        {"other displays and the daemon are left alone",
         {kDaemon, kLeaderEntry, {200, 10, 200, 200}, {201, 200, 201, 200}, {300, 1, 300, 300}},
         {kLeader}},
        {"parent links that go round (a table read while pids were reused)",
         {kDaemon, {kLeader, 102, kLeader, kLeader}, {101, kLeader, 101, kLeader}, {102, 101, 102, kLeader}},
         {kLeader, 101, 102}},
        {"nothing of the display is left", {kDaemon, {200, 10, 200, 200}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_process_groups(c.table, kLeader), c.groups) << c.what;
    }
}

// The reader against this very process: its own entry as the kernel has it.
TEST(DisplayProcessGroups, ReadsTheProcessTable) {
    const std::vector<ProcessEntry> table = read_process_table();
    auto self = std::find_if(table.begin(), table.end(), [](const ProcessEntry& e) { return e.pid == getpid(); });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->parent, getppid());
    EXPECT_EQ(self->group, getpgrp());
    EXPECT_EQ(self->session, getsid(0));
    EXPECT_FALSE(self->ended);
    EXPECT_TRUE(read_process_table("/nonexistent").empty());
}

}  // namespace
