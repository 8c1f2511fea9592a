/*
 * Checks what happens when the daemon lets a device go while its user can still write the shared
 * segment. Each ReleaseTest case records companion ids, commits, lets a Scribble alter the header
 * through a second mapping, and then expects vdev_release to act on the recorded ids alone.
 * FakeKdrvSys takes the driver's place: tests fill its nodes and answers first and read the logged
 * calls afterwards. The remaining tests cover the setters and the driver calls themselves, for
 * input, sound and station video nodes.
 */
#include <fcntl.h>
#include <sys/shm.h>

#include <cstring>
#include <tuple>

#include "kdrv/fake_kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "kdrv/station_queue.h"
#include "kdrv/vdev.h"
#include "segproducer/station_device.h"
#include "sys/nerror.h"
#include "sysv_objects_fixture.h"

namespace {

// The companion devices the daemon records when it builds the device.
struct Companions {
    const char* name;
    int32_t slots[4];  // slots 1 to 4
    int count;
    // Expected driver requests, in order.
    std::vector<unsigned long> requests;
};

// The count is the answer expected from vdev_release and can exceed the number of devices
// destroyed: id 99 fails its query and 0x34 has no node, yet both count. Slot 4 is neither counted
// nor destroyed.
const Companions kCompanions[] = {
    {"NoCompanions", {-1, -1, -1, -1}, 0, {}},
    {"SlotFourIsNeitherCountedNorDestroyed", {-1, -1, -1, 0x17}, 0, {}},
    {"InputDevicesAreQueriedThenDestroyed",
     {5, 6, -1, -1},
     2,
     {KORRELCTL_QUERY_INPUT, KORRELCTL_DESTROY_INPUT, KORRELCTL_QUERY_INPUT, KORRELCTL_DESTROY_INPUT}},
    {"UnknownInputIsCountedNotDestroyed", {99, -1, -1, -1}, 1, {KORRELCTL_QUERY_INPUT}},
    {"SoundNodeIsReadThenDestroyed",
     {-1, -1, 0x12, -1},
     1,
     {0xCB01, 0xCB02, 0xCB03, 0xCB04, 0xCB08, KORRELCTL_DESTROY_SOUND}},
    {"MissingSoundNodeIsCountedNotDestroyed", {-1, -1, 0x34, -1}, 1, {}},
};

// What the segment's user, who may write all of it, leaves in its header
// before the release.
struct Scribble {
    const char* name;
    void (*write)(VdevHeader& header, size_t segment_size);
};

// Ids the driver knows (input below 10, sound 0x12): a release that took
// them from the segment would destroy devices that are not the session's.
void OtherDevices(VdevRecord& record) {
    // With the full slot count, a release that read the segment would walk every planted slot.
    record.slot_count = VDEV_NODE_SLOTS;
    record.slots[1] = 7;
    record.slots[2] = 8;
    record.slots[3] = 0x12;
}

const Scribble kScribbles[] = {
    {"Untouched", [](VdevHeader&, size_t) {}},
    {"RingCountHuge", [](VdevHeader& h, size_t) { h.global.ring_count = 0xFFFFFFFFu; }},
    {"RingCountPutsTheRecordPastTheEnd",
     [](VdevHeader& h, size_t size) {
         // This is the largest count whose descriptors still fit, so less than one descriptor's
         // room would be left behind them for the record.
         h.global.ring_count = static_cast<uint32_t>((size - sizeof(VdevGlobal)) / sizeof(VdevRing));
     }},
    // The record then lies over the ring descriptors, where she writes one.
    {"RingCountMovesTheRecordOntoHerOwn",
     [](VdevHeader& h, size_t) {
         // With no rings counted, the record would start right after the global part, where ring
         // 1's descriptor lies. The valid magic lets the planted record pass a check of that
         // field.
         h.global.ring_count = 0;
         auto* moved = reinterpret_cast<VdevRecord*>(reinterpret_cast<char*>(&h) + sizeof(VdevGlobal));
         moved->magic = VDEV_RECORD_MAGIC;
         OtherDevices(*moved);
     }},
    {"SizeAndMagicsCleared",
     [](VdevHeader& h, size_t) {
         h.global.size_words = 0;
         h.global.magic = 0;
         h.record.magic = 0;
     }},
    {"RegionPlacesBeyondTheSegment",
     [](VdevHeader& h, size_t) {
         for (VdevRingPlace& place : h.record.rings) place.offset = 0xFFFFFFF0u;
         h.record.fb_offset = h.record.cell_map_offset = h.record.cursor_offset = 0xFFFFFFF0u;
     }},
    {"SlotCountHuge", [](VdevHeader& h, size_t) { h.record.slot_count = 0xFFFFFFFFu; }},
    {"SlotCountZero", [](VdevHeader& h, size_t) { h.record.slot_count = 0; }},
    {"SlotIdsOfOtherDevices", [](VdevHeader& h, size_t) { OtherDevices(h.record); }},
};

void PrintTo(const std::tuple<Companions, Scribble>& c, std::ostream* out) {
    *out << std::get<0>(c).name << "/" << std::get<1>(c).name;
}

class ReleaseTest : public SysvObjectsTest, public ::testing::WithParamInterface<std::tuple<Companions, Scribble>> {
protected:
    void SetUp() override {
        SysvObjectsTest::SetUp();
        // The second node belongs to sound id 0x12. Id 0x34 would need hwC3D3, which is absent
        // here.
        fake_.nodes = {KORRELCTL_PATH, "/dev/snd/hwC1D1"};
        fake_.answers[KORRELCTL_QUERY_INPUT] = [](unsigned long argument) {
            auto* query = reinterpret_cast<InputQueryRecord*>(argument);
            // Only ids below 10 exist for the fake; the query fails for others, such as the 99 in
            // kCompanions.
            if (query->id >= 10) return -1;
            query->value1 = 1;
            query->value2 = 2;
            strcpy(query->name, "event7");
            return 0;
        };
    }
    FakeKdrvSys fake_;
};

// Whatever the header holds, the segment and the queue go by the ids they
// were made with, and exactly the companions the daemon recorded are
// destroyed.
TEST_P(ReleaseTest, RemovesSegmentAndQueueAndDestroysOnlyTheRecordedCompanions) {
    const auto& [companions, scribble] = GetParam();
    const key_t key = FreshKey();
    VirtualDevice* dev = BuildStationDevice(kKeldLayout, static_cast<uint32_t>(key), 800, 600, 16);
    ASSERT_NE(dev, nullptr);
    // These ids are set before the user gets a mapping, so they are the daemon's own record. Array
    // index 0 is slot 1.
    for (int i = 0; i < 4; ++i) vdev_set_node_slot(dev, i + 1, companions.slots[i]);
    ASSERT_EQ(vdev_commit(dev), 0);
    const int segment = vdev_get_segment_id(dev);
    const int queue = station_queue_create(static_cast<uint32_t>(key));
    ASSERT_GE(queue, 0);
    // Her own mapping, which she keeps across the release.
    void* hers = Attach(segment);
    ASSERT_NE(hers, nullptr);
    scribble.write(*static_cast<VdevHeader*>(hers), kKeldLayout.segment_size);

    // The release consumes dev, so nothing frees it afterwards.
    EXPECT_EQ(vdev_release(dev), companions.count);
    station_queue_remove(queue);

    // On Linux, removal takes the key away at once while the memory lives until the last detach.
    // The lookup therefore fails although her mapping is still attached, and SegmentExists is
    // asked only after Detach.
    EXPECT_EQ(shmget(key, 0, 0), -1) << "the key finds no segment any more";
    EXPECT_EQ(msgget(key, 0), -1);
    EXPECT_FALSE(QueueExists(queue));
    Detach(hers);
    EXPECT_FALSE(SegmentExists(segment)) << "gone with her mapping";

    std::vector<unsigned long> requests;
    for (const auto& call : fake_.Ioctls()) requests.push_back(call.request);
    // The full list matters for sound: 0x12 is both planted and recorded, so its argument cannot
    // tell the two apart, but a case without a sound companion expects no sound request at all.
    EXPECT_EQ(requests, companions.requests);
    if (companions.requests.empty()) {
        EXPECT_TRUE(fake_.calls.empty()) << "no driver node touched";
    }
    EXPECT_EQ(fake_.OpenDescriptors(), 0);
    for (const auto& call : fake_.Ioctls()) {
        // The recorded inputs are 5 and 6, while the altered header offers 7 and 8.
        if (call.request == KORRELCTL_DESTROY_INPUT) {
            EXPECT_TRUE(call.argument == 5u || call.argument == 6u) << call.argument;
        }
        if (call.request == KORRELCTL_DESTROY_SOUND) {
            EXPECT_EQ(call.argument, 0x12u);
        }
    }
}

// Six companion sets times nine scribbles give 54 cases, with names such as
// NoCompanions_RingCountHuge.
INSTANTIATE_TEST_SUITE_P(Header, ReleaseTest,
                         ::testing::Combine(::testing::ValuesIn(kCompanions), ::testing::ValuesIn(kScribbles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The daemon sets the state word at log-in, after the segment went to the
// user: it writes where it put the record, wherever her ring count points.
TEST_F(SysvObjectsTest, SettersWriteTheRecordWhereTheDeviceWasBuilt) {
    const key_t key = FreshKey();
    VirtualDevice* dev = BuildStationDevice(kKeldLayout, static_cast<uint32_t>(key), 800, 600, 16);
    ASSERT_EQ(vdev_commit(dev), 0);
    auto* header = static_cast<VdevHeader*>(vdev_map(dev));
    ASSERT_NE(header, nullptr);
    // A lookup by ring count would now find the record at moved, on top of the descriptors. The
    // two checks after the setter show that it wrote to the original place and left these bytes
    // alone.
    header->global.ring_count = 0;
    auto* moved = reinterpret_cast<uint8_t*>(header) + sizeof(VdevGlobal);
    const std::vector<uint8_t> before(moved, moved + sizeof(VdevRecord));
    vdev_set_state(dev, 0x5A5A5A5Au);
    EXPECT_EQ(header->record.state, 0x5A5A5A5Au);
    EXPECT_EQ(std::vector<uint8_t>(moved, moved + sizeof(VdevRecord)), before) << "nothing written where she points";
    // A System V segment outlives its process, so the test has to remove it.
    vdev_release(dev);
}

class DriverCallTest : public ::testing::Test {
protected:
    FakeKdrvSys fake_;
};

TEST_F(DriverCallTest, ReleaseOfAnUnattachableDeviceAnswersZeroAndCallsNothing) {
    // This device was never committed, so there is no segment to attach. The release still takes
    // it over and answers 0, as it does for null.
    VirtualDevice* dev = vdev_create(VDEV_TYPE_KELD, 65536);
    EXPECT_EQ(vdev_release(dev), 0);
    EXPECT_EQ(vdev_release(nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(DriverCallTest, InputNameFromTheDriverIsBoundedAndTerminated) {
    fake_.nodes = {KORRELCTL_PATH};
    fake_.answers[KORRELCTL_QUERY_INPUT] = [](unsigned long argument) {
        auto* query = reinterpret_cast<InputQueryRecord*>(argument);
        memset(query->name, 'n', sizeof query->name);  // no terminator at all
        query->value1 = 0x11;
        query->value2 = 0x22;
        return 0;
    };
    InputDeviceInfo* info = input_device_query(4);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->id, 4);
    EXPECT_EQ(info->value1, 0x11u);
    EXPECT_EQ(info->value2, 0x22u);
    // The copy holds 31 characters and a terminator, even though the driver's name has no end.
    EXPECT_EQ(std::string(info->name), std::string(31, 'n'));
    EXPECT_EQ(info->descriptor, -1);
    ASSERT_EQ(fake_.calls.size(), 3u);
    EXPECT_EQ(fake_.calls[0].path, KORRELCTL_PATH);
    EXPECT_EQ(fake_.calls[0].access_mode, O_WRONLY);
    EXPECT_EQ(fake_.calls[1].request, KORRELCTL_QUERY_INPUT);
    input_device_destroy(info);
    // Destroying passes the id itself as the argument, whereas the query passes a pointer to a
    // record.
    EXPECT_EQ(fake_.Ioctls().back().request, KORRELCTL_DESTROY_INPUT);
    EXPECT_EQ(fake_.Ioctls().back().argument, 4u);
}

TEST_F(DriverCallTest, MissingControlNodeAnswersMinusOneWithoutAnIoctl) {
    // The fake has no node here, so the open fails; that becomes -1 or null, and no request is
    // sent.
    EXPECT_EQ(korrelctl_ioctl(KORRELCTL_DESTROY_SOUND, 3), -1);
    EXPECT_EQ(input_device_query(3), nullptr);
    EXPECT_TRUE(fake_.Ioctls().empty());
}

TEST_F(DriverCallTest, SoundNodeNamesCardAndDeviceFromTheId) {
    fake_.nodes = {"/dev/snd/hwC2D4"};
    int next = 40;
    // Each answer captures its own number, 40, 41 and so on in table order, so values[i] == 40 + i
    // shows that the results are stored in that order.
    for (unsigned long request : sound_node_requests)
        fake_.answers[request] = [value = next++](unsigned long) { return value; };
    // The high hex digit is the card and the low one is the device number plus 1, so 0x25 opens
    // hwC2D4. Id 0x26 would need hwC2D5, which the fake lacks, and gives null.
    SoundNode* node = sound_node_open(0x25);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->path, "/dev/snd/hwC2D4");
    EXPECT_EQ(node->kind, 2);
    EXPECT_EQ(node->id, 0x25);
    for (int i = 0; i < SOUND_NODE_VALUE_COUNT; ++i) EXPECT_EQ(node->values[i], 40 + i);
    EXPECT_EQ(fake_.calls[0].access_mode, O_RDWR);
    sound_node_close(node);
    EXPECT_EQ(fake_.OpenDescriptors(), 0);
    EXPECT_EQ(sound_node_open(0x26), nullptr);
}

struct StopCase {
    unsigned long card, station;
    bool stopped;
    const char* path;
    unsigned long argument;
};

TEST_F(DriverCallTest, StationVideoStateGoesToTheStationsNode) {
    // The argument is the station number, with 0x10000 added when it is stopped: station 12 gives
    // 0x1000C. The card appears only in the path.
    const StopCase cases[] = {{0, 1, true, "/dev/hvvideo0_1", 0x10001},
                              {0, 1, false, "/dev/hvvideo0_1", 1},
                              {3, 12, true, "/dev/hvvideo3_12", 0x1000C}};
    for (const StopCase& c : cases) {
        // The log is emptied so that index 0 is this case's open, and with a single node present a
        // wrong path could not be opened.
        fake_.calls.clear();
        fake_.nodes = {c.path};
        station_video_set_stopped(c.card, c.station, c.stopped);
        ASSERT_EQ(fake_.calls.size(), 3u);
        EXPECT_EQ(fake_.calls[0].path, c.path);
        EXPECT_EQ(fake_.calls[0].access_mode, O_RDWR);
        EXPECT_EQ(fake_.calls[1].request, STATION_VIDEO_SET_STATE);
        EXPECT_EQ(fake_.calls[1].argument, c.argument);
        EXPECT_EQ(fake_.calls[2].op, "close");
    }
}

TEST_F(DriverCallTest, UnopenableStationVideoNodeThrowsNErrorByValue) {
    // No node is present, so the open fails before a request can be sent. A normal return from the
    // call would reach FAIL.
    try {
        station_video_set_stopped(0, 1, true);
        FAIL() << "no exception";
    } catch (const NError& error) {
        EXPECT_EQ(error.Code(), 0x3100A4);
        EXPECT_STREQ(error.Text(), "");
    }
    EXPECT_TRUE(fake_.Ioctls().empty());
}

}  // namespace
