/*
 * Checks the exact list that session_environment builds from PAM's entries, the account, the
 * display and a number that ends up in HV_SESSION. One test compares the whole vector, so order
 * counts as well as content. The other looks for single entries when PAM supplies nothing.
 */
#include "session_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const UserAccount kAlice = {"alice", 1001, 1001, "/home/alice", {}, "/bin/bash"};

// The session's own entries win over PAM's; PAM's others are kept as they
// are; no name twice.
TEST(SessionEnvironment, OwnEntriesOverPamsAndEachNameOnce) {
    // LANG appears twice: the later value wins but stays in the first one's place. The entry
    // without an equals sign is dropped.
    const std::vector<std::string> pam = {
        "LANG=de_DE.UTF-8",   "HV_SESSION=1", "DISPLAY=:0.0",  "XDG_SESSION_ID=4",
        "PATH=/tmp/evil/bin", "HOME=/",       "no assignment", "LANG=C.UTF-8",
    };
    const std::vector<std::string> environment = session_environment(pam, kAlice, ":100", 4936);
    const std::vector<std::string> expected = {
        "LANG=C.UTF-8",
        "HV_SESSION=4936",
        "DISPLAY=:100",
        "XDG_SESSION_ID=4",
        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games",
        "HOME=/home/alice",
        "USER=alice",
        "LOGNAME=alice",
        "SHELL=/bin/bash",
        "XAUTHORITY=/home/alice/.Xauthority",
    };
    EXPECT_EQ(environment, expected);
}

TEST(SessionEnvironment, AuthorityIsUnderHomeByNameWhereverTheHomeIs) {
    // A home outside /home makes the two paths differ: HOME follows the account, XAUTHORITY the
    // user name.
    const UserAccount bob = {"bob", 1002, 1002, "/srv/bob", {}, "/bin/sh"};
    const std::vector<std::string> environment = session_environment({}, bob, ":7", 1);
    EXPECT_NE(std::find(environment.begin(), environment.end(), "XAUTHORITY=/home/bob/.Xauthority"), environment.end());
    EXPECT_NE(std::find(environment.begin(), environment.end(), "HOME=/srv/bob"), environment.end());
}

}  // namespace
