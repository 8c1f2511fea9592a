// A network session's end: its station's segment, queue and hid-control
// FIFO go, whatever the logged-in user wrote into the segment, and a
// departed session that is destroyed later takes nothing of its successor's.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kdrv/fake_kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "kdrv/station_queue.h"
#include "segproducer/station_device.h"
#include "session_fixture.h"

namespace {

constexpr uint32_t kStationId = 0x5151;

class SessionRelease : public SessionTest {
protected:
    void SetUp() override {
        ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "cannot make an IPC namespace: " << strerror(errno);
        env.create_video_device = [](const VideoDeviceRequest& request, int* queue_id) -> VirtualDevice* {
            VirtualDevice* device =
                BuildStationDevice(kKeldLayout, request.station_id, request.width, request.height, request.depth);
            if (!device || vdev_commit(device) != 0) return nullptr;
            *queue_id = station_queue_create(request.station_id);
            return device;
        };
        // Nodes the driver would have: a release that took ids from the
        // segment would reach them.
        driver.nodes = {KORRELCTL_PATH, "/dev/snd/hwC1D1"};
    }

    void TearDown() override {
        for (void* base : mappings) shmdt(base);
    }

    CxAutoCastPointer<Session> MakeWithDevices() {
        auto session = Make(make_record(DEVICE_TYPE_NETWORK, kStationId));
        session->Start();
        EXPECT_EQ(session->CreateDevices(), 0);
        return session;
    }

    // The hid-control FIFO, as the station's link makes it.
    std::string HidControlFifo() { return dir.File("hvxh" + std::to_string(kStationId) + "h.sock"); }
    bool MakeHidControlFifo() { return mkfifo(HidControlFifo().c_str(), 0600) == 0; }
    bool Exists(const std::string& path) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0;
    }

    // The station's segment as its user attaches it; kept until TearDown.
    VdevHeader* AttachAsTheUser(int* id) {
        *id = shmget(static_cast<key_t>(kStationId), 0, 0);
        void* base = *id >= 0 ? shmat(*id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (base == reinterpret_cast<void*>(-1)) return nullptr;
        mappings.push_back(base);
        return static_cast<VdevHeader*>(base);
    }

    FakeKdrvSys driver;
    std::vector<void*> mappings;
};

TEST_F(SessionRelease, SegmentQueueAndHidControlFifoGoWhateverTheUserWrote) {
    auto session = MakeWithDevices();
    session->StartUserSession(known_user());
    ASSERT_EQ(session->State(), SESSION_AUTHORIZED);
    ASSERT_TRUE(MakeHidControlFifo());
    const int queue = msgget(static_cast<key_t>(kStationId), 0);
    ASSERT_GE(queue, 0);
    int segment = -1;
    VdevHeader* header = AttachAsTheUser(&segment);
    ASSERT_NE(header, nullptr);
    // No record where the release would look for it, ids of other devices
    // where it used to find companions.
    header->record.slots[1] = 5;
    header->record.slots[3] = 0x12;
    header->global.ring_count = 0xFFFFFFFFu;

    session->ReleaseDevices();

    EXPECT_EQ(shmget(static_cast<key_t>(kStationId), 0, 0), -1) << "the next session finds no segment";
    shmid_ds status{};
    ASSERT_EQ(shmctl(segment, IPC_STAT, &status), 0) << "still attached by its user";
    EXPECT_TRUE(status.shm_perm.mode & SHM_DEST) << "removed once she lets go";
    msqid_ds queue_status{};
    EXPECT_EQ(msgctl(queue, IPC_STAT, &queue_status), -1);
    EXPECT_FALSE(Exists(HidControlFifo()));
    EXPECT_TRUE(driver.calls.empty()) << "no device destroyed on her word";
}

TEST_F(SessionRelease, ADepartedSessionDestroyedLaterLeavesItsSuccessorsObjects) {
    auto departed = MakeWithDevices();
    ASSERT_TRUE(MakeHidControlFifo());
    departed->ReleaseDevices();
    EXPECT_FALSE(Exists(HidControlFifo()));
    EXPECT_EQ(departed->CreateDevices(), -1) << "a departed session makes no devices";

    auto successor = MakeWithDevices();
    ASSERT_TRUE(MakeHidControlFifo());
    const int segment = shmget(static_cast<key_t>(kStationId), 0, 0);
    const int queue = msgget(static_cast<key_t>(kStationId), 0);
    ASSERT_GE(segment, 0);
    ASSERT_GE(queue, 0);

    departed.Reset();
    EXPECT_EQ(shmget(static_cast<key_t>(kStationId), 0, 0), segment);
    EXPECT_EQ(msgget(static_cast<key_t>(kStationId), 0), queue);
    EXPECT_TRUE(Exists(HidControlFifo()));

    // The successor's own end takes them.
    successor.Reset();
    EXPECT_EQ(shmget(static_cast<key_t>(kStationId), 0, 0), -1);
    EXPECT_FALSE(Exists(HidControlFifo()));
}

}  // namespace
