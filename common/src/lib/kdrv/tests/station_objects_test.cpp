// What a newly started daemon removes of an earlier one's: the station
// segments it made (whoever owns them now) and the queues beside them,
// unless a session of its own claims the station; nothing its key scheme
// cannot have made.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "kdrv/station_objects.h"
#include "sysv_objects_fixture.h"

namespace {

using Kind = kdrv::LeftStationObject::Kind;

// The removal compares sizes for equality, so these need only differ from each other and from the
// 4096 bytes of the odd-sized segment below.
constexpr size_t kKeldSize = 40960;
constexpr size_t kDravSize = 81920;
const std::vector<size_t> kStationSizes = {kKeldSize, kDravSize};

// One object, made while its row is initialised, and whether the removal should take it.
struct Left {
    const char* what;
    Kind kind;
    int id;
    uint32_t station;
    bool removed;
};

TEST_F(SysvObjectsTest, OnlyTheStationObjectsOfThisUserWithoutASessionAreRemoved) {
    // A station's segment and queue share one key, since SysV keeps separate key tables for the
    // two kinds.
    const key_t left = FreshKey(), handed = FreshKey(), drav = FreshKey(), claimed = FreshKey();
    const key_t foreign = FreshKey(), odd_size = FreshKey(), lone_queue = FreshKey();
    // Made ahead of the table because the hand-over needs its id. Only the owner changes; the
    // removal goes by the creator, so this segment still counts as ours.
    const int handed_segment = SegmentBy(0, handed, kKeldSize);
    ASSERT_TRUE(GiveSegment(handed_segment, kOtherUser));
    const Left objects[] = {
        {"a left station's segment", Kind::kSegment, SegmentBy(0, left, kKeldSize), uint32_t(left), true},
        {"and its queue", Kind::kQueue, QueueBy(0, left), uint32_t(left), true},
        {"a segment its last user still owns", Kind::kSegment, handed_segment, uint32_t(handed), true},
        {"a segment of the other family", Kind::kSegment, SegmentBy(0, drav, kDravSize), uint32_t(drav), true},
        {"a claimed station's segment", Kind::kSegment, SegmentBy(0, claimed, kKeldSize), uint32_t(claimed), false},
        {"and its queue", Kind::kQueue, QueueBy(0, claimed), uint32_t(claimed), false},
        {"another user's segment", Kind::kSegment, SegmentBy(kOtherUser, foreign, kKeldSize), uint32_t(foreign), false},
        {"and its queue", Kind::kQueue, QueueBy(kOtherUser, foreign), uint32_t(foreign), false},
        {"a segment of no station size", Kind::kSegment, SegmentBy(0, odd_size, 4096), uint32_t(odd_size), false},
        {"and the queue beside it", Kind::kQueue, QueueBy(0, odd_size), uint32_t(odd_size), false},
        {"a queue beside no segment", Kind::kQueue, QueueBy(0, lone_queue), uint32_t(lone_queue), false},
        {"a private segment", Kind::kSegment, PrivateSegment(kKeldSize), 0, false},
    };
    // An id of -1 would look like a removed object in the existence check below.
    for (const Left& o : objects) ASSERT_GE(o.id, 0) << o.what;

    // Collects the stations the callback is asked about; the claimed one comes up twice, for its
    // segment and its queue.
    std::set<uint32_t> asked;
    const auto removed = kdrv::RemoveLeftStationObjects(kStationSizes, [&](uint32_t station) {
        asked.insert(station);
        return station == uint32_t(claimed);
    });

    for (const Left& o : objects) {
        const bool exists = o.kind == Kind::kSegment ? SegmentExists(o.id) : QueueExists(o.id);
        EXPECT_EQ(exists, !o.removed) << o.what;
        // The kind must match too, because a segment and a queue can have the same id number.
        const bool reported = std::any_of(removed.begin(), removed.end(), [&](const kdrv::LeftStationObject& r) {
            return r.kind == o.kind && r.id == o.id && r.station_id == o.station;
        });
        EXPECT_EQ(reported, o.removed) << o.what;
    }
    // The left segment and its queue, the handed segment and the drav one; an extra or repeated
    // entry would raise the count.
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_FALSE(asked.contains(uint32_t(foreign))) << "another user's objects are no station's of ours";
    // The private segment has key 0 and is skipped before the callback is reached.
    EXPECT_FALSE(asked.contains(0u));
}

}  // namespace
