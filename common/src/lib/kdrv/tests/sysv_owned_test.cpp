// Which object under a station's key the creation may adopt: only one that
// this user made, still owns with the mode asked for, and (a segment) that
// nobody has attached. Any other is removed and a new one made, so that a
// user who once had the station's segment keeps nothing of the next one.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

#include "kdrv/station_objects.h"
#include "kdrv/station_queue.h"
#include "kdrv/sysv_owned.h"
#include "sysv_objects_fixture.h"

namespace {

constexpr size_t kSize = 65536;

struct Found {
    const char* name;
    // Leaves an object under the key; its id, or -1.
    std::function<int(SysvObjectsTest&, key_t)> arrange;
    bool adopted;
};

void PrintTo(const Found& c, std::ostream* out) { *out << c.name; }

class SegmentUnderTheKey : public SysvObjectsTest, public ::testing::WithParamInterface<Found> {};

const Found kSegments[] = {
    {"CreatedAndOwnedByAnotherUser", [](auto& t, key_t key) { return t.SegmentBy(kOtherUser, key, kSize); }, false},
    {"CreatedByAnotherUserOwnedByUs",
     [](auto& t, key_t key) {
         const int id = t.SegmentBy(kOtherUser, key, kSize);
         return t.GiveSegment(id, geteuid()) ? id : -1;
     },
     false},
    // A departed session's segment, still its user's.
    {"OursHandedToAnotherUser",
     [](auto& t, key_t key) {
         const int id = t.SegmentBy(0, key, kSize);
         return t.GiveSegment(id, kOtherUser) ? id : -1;
     },
     false},
    {"OursStillAttached",
     [](auto& t, key_t key) {
         const int id = t.SegmentBy(0, key, kSize);
         return t.Attach(id) ? id : -1;
     },
     false},
    {"OursOpenToEveryone", [](auto& t, key_t key) { return t.SegmentBy(0, key, kSize, 0666); }, false},
    {"OursAloneAndIdle", [](auto& t, key_t key) { return t.SegmentBy(0, key, kSize); }, true},
};

TEST_P(SegmentUnderTheKey, IsAdoptedOnlyWhenNobodyElseCanHaveIt) {
    const Found& c = GetParam();
    const key_t key = FreshKey();
    const int old = c.arrange(*this, key);
    ASSERT_GE(old, 0);

    bool created = false;
    const int id = kdrv::CreateOwnedSegment(key, kSize, 0600, &created);
    ASSERT_GE(id, 0);
    EXPECT_EQ(id == old, c.adopted);
    EXPECT_EQ(created, !c.adopted);
    EXPECT_EQ(shmget(key, 0, 0), id) << "the key finds the answered segment";
    shmid_ds status{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
    EXPECT_EQ(status.shm_perm.cuid, geteuid());
    EXPECT_EQ(status.shm_perm.uid, geteuid());
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(status.shm_nattch, 0u);
    if (!c.adopted) {
        // Gone, or only left to whoever still has it attached.
        shmid_ds left{};
        EXPECT_TRUE(shmctl(old, IPC_STAT, &left) != 0 || (left.shm_perm.mode & SHM_DEST)) << "the old one stays";
    }
    shmctl(id, IPC_RMID, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Owners, SegmentUnderTheKey, ::testing::ValuesIn(kSegments),
                         [](const auto& info) { return std::string(info.param.name); });

class QueueUnderTheKey : public SysvObjectsTest, public ::testing::WithParamInterface<Found> {};

const Found kQueues[] = {
    {"CreatedByAnotherUser", [](auto& t, key_t key) { return t.QueueBy(kOtherUser, key); }, false},
    {"OursHandedToAnotherUser",
     [](auto& t, key_t key) {
         const int id = t.QueueBy(0, key);
         return t.GiveQueue(id, kOtherUser) ? id : -1;
     },
     false},
    {"OursOpenToEveryone", [](auto& t, key_t key) { return t.QueueBy(0, key, 0666); }, false},
    {"OursAlone", [](auto& t, key_t key) { return t.QueueBy(0, key); }, true},
};

TEST_P(QueueUnderTheKey, IsAdoptedOnlyWhenNobodyElseCanHaveIt) {
    const Found& c = GetParam();
    const key_t key = FreshKey();
    const int old = c.arrange(*this, key);
    ASSERT_GE(old, 0);

    const int id = station_queue_create(static_cast<uint32_t>(key));
    ASSERT_GE(id, 0);
    EXPECT_EQ(id == old, c.adopted);
    EXPECT_EQ(msgget(key, 0), id);
    msqid_ds status{};
    ASSERT_EQ(msgctl(id, IPC_STAT, &status), 0);
    EXPECT_EQ(status.msg_perm.cuid, geteuid());
    EXPECT_EQ(status.msg_perm.uid, geteuid());
    EXPECT_EQ(status.msg_perm.mode & 0777, 0600u);
    if (!c.adopted) {
        EXPECT_FALSE(QueueExists(old));
    }
    station_queue_remove(id);
    EXPECT_FALSE(QueueExists(id));
}

INSTANTIATE_TEST_SUITE_P(Owners, QueueUnderTheKey, ::testing::ValuesIn(kQueues),
                         [](const auto& info) { return std::string(info.param.name); });

// The daemon makes each session's segment new: even our own idle one under
// the key goes, whoever made it and whoever has it attached.
TEST_F(SysvObjectsTest, RemovingAStationSegmentTakesWhateverLiesUnderTheKey) {
    const struct {
        const char* what;
        uid_t creator;
        bool attached;
    } cases[] = {{"ours, idle", 0, false}, {"ours, attached", 0, true}, {"another user's", kOtherUser, false}};
    for (const auto& c : cases) {
        const key_t key = FreshKey();
        const int segment = SegmentBy(c.creator, key, kSize);
        ASSERT_GE(segment, 0) << c.what;
        void* base = c.attached ? Attach(segment) : nullptr;

        EXPECT_TRUE(kdrv::RemoveStationSegment(static_cast<uint32_t>(key))) << c.what;
        EXPECT_EQ(shmget(key, 0, 0), -1) << c.what;
        if (base) {
            Detach(base);
        }
        EXPECT_FALSE(SegmentExists(segment)) << c.what;
    }
    EXPECT_TRUE(kdrv::RemoveStationSegment(FreshKey())) << "nothing under the key";
    EXPECT_TRUE(kdrv::RemoveStationSegment(0)) << "IPC_PRIVATE names nothing to remove";
}

}  // namespace
