// A user's log-in and log-out: the station's files, its video segment and its
// message queue go to the user, and the USB mounting and the list hear of it.
#include <pwd.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "kdrv/fake_kdrv_sys.h"
#include "kdrv/station_queue.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"
#include "session/owner_change.h"
#include "session_fixture.h"

namespace {

// A datagram socket bound at `path`, as the link binds its stream notice socket.
int BindNoticeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path would be cut, and the socket bound under another name, so the
    // test directory's path has to be short.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // A failed socket call falls through as -1. A failed bind closes the descriptor first; on
    // success it belongs to the caller, who closes it.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Serves as the System V key of segment and queue and, in decimal, as the name of the station's
// file: 16962.
constexpr uint32_t kStationId = 0x4242;

// The layout msgrcv asks for: the type as a long, then the text. The size passed to it counts the
// text alone.
struct QueueMessage {
    long type;
    char text[64];
};

class UserLogIn : public SessionTest {
protected:
    void SetUp() override {
        // A new IPC namespace for each test keeps this fixed key apart from the host's objects and
        // from those of the test before. It needs root's rights, as the chown calls further down
        // do.
        ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "cannot make an IPC namespace: " << strerror(errno);
        const passwd* entry = getpwnam(known_user().c_str());
        ASSERT_NE(entry, nullptr);
        // getpwnam returns static storage that a later lookup may overwrite, so the ids are copied
        // out at once.
        uid = entry->pw_uid;
        gid = entry->pw_gid;
        env.create_video_device = [](const VideoDeviceRequest& request, int* queue_id) -> VirtualDevice* {
            VirtualDevice* device =
                BuildStationDevice(kKeldLayout, request.station_id, request.width, request.height, request.depth);
            // The queue is made only once the segment is committed; null makes CreateDevices fail.
            if (!device || vdev_commit(device) != 0) return nullptr;
            *queue_id = station_queue_create(request.station_id);
            return device;
        };
    }

    CxAutoCastPointer<Session> MakeStarted(uint32_t type = DEVICE_TYPE_NETWORK) {
        auto session = Make(make_record(type, type == DEVICE_TYPE_PCI_STATION ? kPciStationId : kStationId));
        driver.nodes = {"/dev/hvvideo1_2"};
        session->Start();
        // The number must be known before the log-in, because the socket handed over is named
        // after it: 12 gives hv_opengl_12.
        session->SetDisplayNumber(12);
        // A PCI station's CreateDevices returns -1, so only the network type is asked for devices.
        if (type == DEVICE_TYPE_NETWORK) {
            EXPECT_EQ(session->CreateDevices(), 0);
        }
        return session;
    }

    uid_t OwnerOf(const std::string& path) {
        struct stat status {};
        // lstat reports the owner of a link itself and not of its target.
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return status.st_uid;
    }

    // The user name sent to the station, none when the queue is empty.
    std::optional<std::string> QueuedUser() {
        QueueMessage message{};
        const int queue = msgget(static_cast<key_t>(kStationId), 0);
        // Takes only messages of type 3, and IPC_NOWAIT keeps an empty queue from blocking. A
        // missing queue reads as none too, since msgrcv fails on the id -1. The message is
        // consumed, so a second call sees the next one.
        const ssize_t size = msgrcv(queue, &message, sizeof message.text, 3, IPC_NOWAIT);
        if (size < 0) return std::nullopt;
        // The length comes from the received size, so the text needs no terminator.
        return std::string(message.text, static_cast<size_t>(size));
    }

    shmid_ds Segment() {
        shmid_ds status{};
        // Size 0 without IPC_CREAT only looks the segment up; a missing one fails the check and is
        // not created by it.
        EXPECT_EQ(shmctl(shmget(static_cast<key_t>(kStationId), 0, 0), IPC_STAT, &status), 0);
        return status;
    }

    uint32_t SegmentState() {
        VirtualDevice* device = vdev_open(kStationId);
        void* base = vdev_map(device);
        // Copied out before vdev_free, as the record lies in the mapping that the device holds.
        const uint32_t state = vdev_record_at(base, vdev_get_mapped_size(device))->state;
        vdev_free(device);
        return state;
    }

    FakeKdrvSys driver;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(UserLogIn, TheStationIsHandedToAKnownUser) {
    // Both objects have to exist before the log-in, which changes the owner of what it finds: a
    // regular file for the station and a socket for the display.
    write_text(dir.File(std::to_string(kStationId)), "");
    const int notice = BindNoticeSocket(dir.File("hv_opengl_12"));
    ASSERT_GE(notice, 0);
    auto session = MakeStarted();
    // Checked first so that the 0 after the log-in is known to be a change.
    ASSERT_EQ(SegmentState(), 1u);

    session->StartUserSession(known_user());
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);
    EXPECT_EQ(session->UserName(), known_user());
    EXPECT_EQ(OwnerOf(dir.File(std::to_string(kStationId))), uid);
    EXPECT_EQ(OwnerOf(dir.File("hv_opengl_12")), uid);
    EXPECT_EQ(Segment().shm_perm.uid, uid);
    EXPECT_EQ(Segment().shm_perm.gid, gid);
    // The mode also carries flags such as SHM_DEST, so only the permission bits are compared.
    EXPECT_EQ(Segment().shm_perm.mode & 0777, 0600u) << "still private: to the user now";
    EXPECT_EQ(SegmentState(), 0u);
    EXPECT_EQ(QueuedUser(), known_user());
    EXPECT_EQ(user_changes, (std::vector<UserChange>{{int(kStationId), known_user(), true}}));
    ASSERT_EQ(owner->events.size(), 1u);
    EXPECT_EQ(owner->events[0].event, kSessionEventUserChanged);
    EXPECT_EQ(owner->events[0].session, nullptr);
    close(notice);
}

TEST_F(UserLogIn, OnlyTheStreamNoticeSocketItselfIsHandedOver) {
    // Must be neither root nor the known user. chown takes the bare number, so no such account has
    // to exist.
    constexpr uid_t kOtherUser = 4321;
    const std::string path = dir.File("notice");
    struct Case {
        const char* what;
        std::function<void()> arrange;  // leaves something at `path`
        bool handed;
    };
    int fd = -1;
    const Case cases[] = {
        {"root's socket", [&] { fd = BindNoticeSocket(path); }, true},
        {"a regular file", [&] { write_text(path, ""); }, false},
        {"a link to a socket",
         [&] {
             fd = BindNoticeSocket(dir.File("real"));
             ASSERT_EQ(symlink(dir.File("real").c_str(), path.c_str()), 0);
         },
         false},
        {"another user's socket",
         [&] {
             fd = BindNoticeSocket(path);
             ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
         },
         false},
    };
    // Each round puts something at the path, notes its owner, tries the handover and compares. The
    // link case also leaves "real" behind, whose owner must not change through the link. Both
    // names are removed at the end, because bind and symlink fail on a path that exists.
    for (const Case& c : cases) {
        c.arrange();
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0) << c.what;
        EXPECT_EQ(change_owner_of_socket(path, uid, gid), c.handed) << c.what;
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.handed ? uid : before.st_uid) << c.what;
        struct stat real {};
        if (lstat(dir.File("real").c_str(), &real) == 0) {
            EXPECT_EQ(real.st_uid, geteuid()) << c.what;
        }
        unlink(path.c_str());
        unlink(dir.File("real").c_str());
        if (fd >= 0) close(fd);
        // The regular file case opens no socket; without the reset a round like it would close an
        // old descriptor again.
        fd = -1;
    }
}

TEST_F(UserLogIn, PlantedLinksAndOtherFilesKeepTheirOwner) {
    write_text(dir.File("victim"), "");
    // Each name holds the wrong kind of object: a link where the display's socket belongs and a
    // FIFO where the station's file belongs. The log-in goes through all the same and just leaves
    // them alone.
    ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("hv_opengl_12").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File(std::to_string(kStationId)).c_str(), 0600), 0);
    auto session = MakeStarted();
    session->StartUserSession(known_user());
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);
    EXPECT_EQ(OwnerOf(dir.File("victim")), geteuid());
    EXPECT_EQ(OwnerOf(dir.File(std::to_string(kStationId))), geteuid());
}

TEST_F(UserLogIn, OnlyASingleLinkedFileOfRootOrTheUserIsHandedOver) {
    constexpr uid_t kOtherUser = 4321;
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> arrange;
        bool handed;
    };
    // The hard link case gives the file a second name, so its link count is 2. Both names share
    // one inode, so a chown through "handed" would give away "root-file" as well.
    const Case cases[] = {
        {"root's file", [](const std::string&) {}, true},
        {"the user's own file", [&](const std::string& path) { ASSERT_EQ(chown(path.c_str(), uid, gid), 0); }, true},
        {"a hard link to a root file",
         [&](const std::string& path) { ASSERT_EQ(link(path.c_str(), dir.File("root-file").c_str()), 0); }, false},
        {"a file of another user",
         [](const std::string& path) { ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0); }, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("handed");
        // link fails when its new name exists, so a leftover from an earlier round has to go
        // first.
        unlink(dir.File("root-file").c_str());
        write_text(path, "");
        c.arrange(path);
        const uid_t before = OwnerOf(path);
        EXPECT_EQ(change_owner_of_regular_file(path, uid, gid), c.handed) << c.what;
        EXPECT_EQ(OwnerOf(path), c.handed ? uid : before) << c.what;
        unlink(path.c_str());
    }
    unlink(dir.File("root-file").c_str());
}

TEST_F(UserLogIn, AHardLinkPlantedAsAStationFileKeepsItsOwner) {
    write_text(dir.File("root-file"), "");
    // Here hv_opengl_12 is a second name of root-file: a regular file where a socket is expected,
    // and one with two links.
    ASSERT_EQ(link(dir.File("root-file").c_str(), dir.File("hv_opengl_12").c_str()), 0);
    auto session = MakeStarted();
    session->StartUserSession(known_user());
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);
    EXPECT_EQ(OwnerOf(dir.File("root-file")), geteuid());
}

TEST_F(UserLogIn, AnUnknownUserGetsTheQueueMessageButNoState) {
    auto session = MakeStarted();
    // No account of this name may exist on the machine. The queue message and the change notice go
    // out without an account; the new owner and the state depend on one.
    session->StartUserSession("no-such-hv-user");
    EXPECT_EQ(session->State(), SESSION_STARTED);
    EXPECT_EQ(QueuedUser(), "no-such-hv-user");
    EXPECT_EQ(Segment().shm_perm.uid, geteuid());
    EXPECT_EQ(user_changes, (std::vector<UserChange>{{int(kStationId), "no-such-hv-user", true}}));
}

TEST_F(UserLogIn, LogOutStopsANetworkSession) {
    auto session = MakeStarted();
    session->StartUserSession(known_user());
    // Takes the log-in's message off the queue, so that finding none after the log-out shows that
    // the log-out sent no name.
    QueuedUser();
    session->StartUserSession("");
    EXPECT_EQ(session->State(), SESSION_INITIALIZED);
    EXPECT_EQ(session->UserName(), "");
    EXPECT_EQ(QueuedUser(), std::nullopt);
    EXPECT_EQ(user_changes.back(), (UserChange{int(kStationId), "", false}));
    // One event for the log-in and one for the log-out; the stop adds none of its own.
    EXPECT_EQ(owner->events.size(), 2u);
}

TEST_F(UserLogIn, APciStationHasNoSegmentToHandOver) {
    auto session = MakeStarted(DEVICE_TYPE_PCI_STATION);
    session->StartUserSession(known_user());
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED);
    session->StartUserSession("");
    EXPECT_EQ(session->State(), SESSION_AUTHORIZED) << "only a network session stops at log-out";
}

TEST_F(UserLogIn, ANameLongerThanTheFieldIsRefused) {
    auto session = MakeStarted();
    // Refused whole and not cut, since a shortened name could be that of another account. Neither
    // the state, the queue nor the change notice gets to see it.
    session->StartUserSession(std::string(32, 'a'));
    EXPECT_EQ(session->State(), SESSION_STARTED);
    EXPECT_EQ(session->UserName(), "");
    EXPECT_TRUE(user_changes.empty());
    EXPECT_EQ(QueuedUser(), std::nullopt);
}

}  // namespace
