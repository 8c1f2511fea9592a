#include <fcntl.h>
#include <sys/shm.h>

#include <cstring>

#include "kdrv/fake_kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "kdrv/vdev.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"
#include "sys/nerror.h"

namespace {

constexpr uint32_t kKey = 0x31;

struct ReleaseCase {
    const char* name;
    int32_t slots[4];  // slots 1 to 4
    int count;
    // Expected driver requests, in order.
    std::vector<unsigned long> requests;
    // The count in the shared record; the user who owns the segment may
    // write anything there.
    uint32_t slot_count = VDEV_NODE_SLOTS;
};

const ReleaseCase kReleaseCases[] = {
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
    // Beyond the slots lie the ring places: read as ids, they would destroy
    // devices of other stations.
    {"SlotCountBeyondTheLayoutIsClamped",
     {5, -1, -1, 0x17},
     1,
     {KORRELCTL_QUERY_INPUT, KORRELCTL_DESTROY_INPUT},
     0xFFFFFFFFu},
    {"SlotCountBelowTheSlotsEndsTheWalkEarly",
     {5, 6, 0x12, -1},
     1,
     {KORRELCTL_QUERY_INPUT, KORRELCTL_DESTROY_INPUT},
     2},
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class ReleaseTest : public IpcNamespaceTest, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    void SetUp() override {
        IpcNamespaceTest::SetUp();
        fake_.nodes = {KORRELCTL_PATH, "/dev/snd/hwC1D1"};
        fake_.answers[KORRELCTL_QUERY_INPUT] = [](unsigned long argument) {
            auto* query = reinterpret_cast<InputQueryRecord*>(argument);
            if (query->id >= 10) return -1;
            query->value1 = 1;
            query->value2 = 2;
            strcpy(query->name, "event7");
            return 0;
        };
    }
    FakeKdrvSys fake_;
};

TEST_P(ReleaseTest, RemovesTheSegmentAndDestroysRecordedCompanions) {
    const ReleaseCase& c = GetParam();
    VirtualDevice* dev = BuildStationDevice(kKeldLayout, kKey, 800, 600, 16);
    ASSERT_EQ(vdev_commit(dev), 0);
    auto* header = static_cast<VdevHeader*>(vdev_map(dev));
    ASSERT_NE(header, nullptr);
    for (int i = 0; i < 4; ++i) header->record.slots[i + 1] = c.slots[i];
    header->record.slot_count = c.slot_count;
    const int id = vdev_get_segment_id(dev);

    EXPECT_EQ(vdev_release(dev), c.count);

    shmid_ds ds{};
    EXPECT_EQ(shmctl(id, IPC_STAT, &ds), -1) << "segment removed";
    std::vector<unsigned long> requests;
    for (const auto& call : fake_.Ioctls()) requests.push_back(call.request);
    EXPECT_EQ(requests, c.requests);
    if (c.requests.empty()) {
        EXPECT_TRUE(fake_.calls.empty()) << "no driver node touched";
    }
    EXPECT_EQ(fake_.OpenDescriptors(), 0);
    for (const auto& call : fake_.Ioctls()) {
        if (call.request == KORRELCTL_DESTROY_INPUT) {
            EXPECT_LT(call.argument, 10u);
        }
        if (call.request == KORRELCTL_DESTROY_SOUND) {
            EXPECT_EQ(call.argument, 0x12u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, ReleaseTest, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

class DriverCallTest : public ::testing::Test {
protected:
    FakeKdrvSys fake_;
};

TEST_F(DriverCallTest, ReleaseOfAnUnattachableDeviceAnswersZeroAndCallsNothing) {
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
    EXPECT_EQ(std::string(info->name), std::string(31, 'n'));
    EXPECT_EQ(info->descriptor, -1);
    ASSERT_EQ(fake_.calls.size(), 3u);
    EXPECT_EQ(fake_.calls[0].path, KORRELCTL_PATH);
    EXPECT_EQ(fake_.calls[0].access_mode, O_WRONLY);
    EXPECT_EQ(fake_.calls[1].request, KORRELCTL_QUERY_INPUT);
    input_device_destroy(info);
    EXPECT_EQ(fake_.Ioctls().back().request, KORRELCTL_DESTROY_INPUT);
    EXPECT_EQ(fake_.Ioctls().back().argument, 4u);
}

TEST_F(DriverCallTest, MissingControlNodeAnswersMinusOneWithoutAnIoctl) {
    EXPECT_EQ(korrelctl_ioctl(KORRELCTL_DESTROY_SOUND, 3), -1);
    EXPECT_EQ(input_device_query(3), nullptr);
    EXPECT_TRUE(fake_.Ioctls().empty());
}

TEST_F(DriverCallTest, SoundNodeNamesCardAndDeviceFromTheId) {
    fake_.nodes = {"/dev/snd/hwC2D4"};
    int next = 40;
    for (unsigned long request : sound_node_requests)
        fake_.answers[request] = [value = next++](unsigned long) { return value; };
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
    const StopCase cases[] = {{0, 1, true, "/dev/hvvideo0_1", 0x10001},
                              {0, 1, false, "/dev/hvvideo0_1", 1},
                              {3, 12, true, "/dev/hvvideo3_12", 0x1000C}};
    for (const StopCase& c : cases) {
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
