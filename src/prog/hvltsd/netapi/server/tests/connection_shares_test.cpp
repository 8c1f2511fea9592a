// Who may take one more connection of the request server: each row holds the
// owners of the connections held, the newcomer, the limits and the answer.
#include "connection_shares.h"

#include <gtest/gtest.h>

#include <vector>

#include "cnetapi.h"

namespace {

using Kind = ConnectionOwner::Kind;

// Owners are told apart by kind and number together: one row asks for an address of number 1001
// while kAlice, user 1001, has filled her share, and expects it to be let in.
constexpr ConnectionOwner kRoot{Kind::kRoot, 0};
constexpr ConnectionOwner kAlice{Kind::kUser, 1001};
constexpr ConnectionOwner kBob{Kind::kUser, 1002};
constexpr ConnectionOwner kCarol{Kind::kUser, 1003};
// The two addresses differ in the top byte alone. A share keyed on the lower bytes would merge
// them, and the row that asks for kHostB beside two links of kHostA would then be refused.
constexpr ConnectionOwner kHostA{Kind::kAddress, 0x0A00000A};
constexpr ConnectionOwner kHostB{Kind::kAddress, 0x0B00000A};

// Eight places, four of them for users, two for each user.
constexpr ConnectionLimits kSmall{8, 4, 2};
// The rows for these limits write the numbers out: 16 for one user and 4 x 16 = 64 for the users'
// part. Raising either constant makes them fail, so they change together.
constexpr ConnectionLimits kDaemon{kNetApiMaxConnections, kNetApiMaxUserConnections, kNetApiMaxConnectionsPerUser};

std::vector<ConnectionOwner> times(size_t count, ConnectionOwner owner) {
    return std::vector<ConnectionOwner>(count, owner);
}

// Keeps the order of the parts and copies their elements, since an initializer_list gives only
// const access.
std::vector<ConnectionOwner> joined(std::initializer_list<std::vector<ConnectionOwner>> parts) {
    std::vector<ConnectionOwner> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Rows fill these fields by position, so their order matters. `held` leaves the newcomer out: two
// held entries ask about a third connection.
struct ShareCase {
    const char* what;
    std::vector<ConnectionOwner> held;
    ConnectionOwner newcomer;
    ConnectionLimits limits;
    ConnectionRefusal expected;
};

// Most small rows leave one limit to decide. With seven links of root and one of kBob, all 8
// places are gone while users hold 1 of 4 and kAlice 0 of 2, so the total alone can refuse her.
// With five of root and one of hers, counting root among the users would give 6 of 4 and a wrong
// refusal.
TEST(ConnectionShares, EachUserHoldsAShareOfTheUsersPartRootIsNeverCounted) {
    const ShareCase cases[] = {
        {"the first connection", {}, kAlice, kSmall, ConnectionRefusal::kNone},
        {"a user's second", {kAlice}, kAlice, kSmall, ConnectionRefusal::kNone},
        {"a user past her share", {kAlice, kAlice}, kAlice, kSmall, ConnectionRefusal::kShareInUse},
        {"another user beside her full share", {kAlice, kAlice}, kBob, kSmall, ConnectionRefusal::kNone},
        {"a third user once two fill the users' part",
         {kAlice, kAlice, kBob, kBob},
         kCarol,
         kSmall,
         ConnectionRefusal::kUsersInUse},
        {"root beside a full users' part", {kAlice, kAlice, kBob, kBob}, kRoot, kSmall, ConnectionRefusal::kNone},
        {"root's links count in no share", joined({times(5, kRoot), {kAlice}}), kAlice, kSmall,
         ConnectionRefusal::kNone},
        {"root's links leave the users' part free", times(4, kRoot), kCarol, kSmall, ConnectionRefusal::kNone},
        {"root past every place", times(8, kRoot), kRoot, kSmall, ConnectionRefusal::kAllInUse},
        {"a user when every place is taken", joined({times(7, kRoot), {kBob}}), kAlice, kSmall,
         ConnectionRefusal::kAllInUse},
        {"another host's address has a share of its own", {kHostA, kHostA}, kHostB, kSmall, ConnectionRefusal::kNone},
        {"another host past its share", {kHostA, kHostA}, kHostA, kSmall, ConnectionRefusal::kShareInUse},
        {"an address is no user of the same number",
         {kAlice, kAlice},
         ConnectionOwner{Kind::kAddress, 1001},
         kSmall,
         ConnectionRefusal::kNone},
        {"the daemon's: a user's 17th", times(16, kAlice), kAlice, kDaemon, ConnectionRefusal::kShareInUse},
        {"the daemon's: another user beside a full share", times(16, kAlice), kBob, kDaemon, ConnectionRefusal::kNone},
        {"the daemon's: a fifth user beside four full shares",
         joined({times(16, ConnectionOwner{Kind::kUser, 2001}), times(16, ConnectionOwner{Kind::kUser, 2002}),
                 times(16, ConnectionOwner{Kind::kUser, 2003}), times(16, ConnectionOwner{Kind::kUser, 2004})}),
         kAlice, kDaemon, ConnectionRefusal::kUsersInUse},
        {"the daemon's: a link beside every user's place",
         joined({times(16, kAlice), times(16, kBob), times(16, kCarol), times(16, kHostA)}), kRoot, kDaemon,
         ConnectionRefusal::kNone},
    };
    // EXPECT_EQ lets the loop go on after a failed row, and the row's text in the message tells
    // which one it was.
    for (const ShareCase& c : cases) {
        EXPECT_EQ(connection_refusal(c.held, c.newcomer, c.limits), c.expected) << c.what;
    }
}

}  // namespace
