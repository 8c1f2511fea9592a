// The real hvltsd in a sandbox with simulated devices: a station's video
// segment and queue end with its session. A user who writes her segment's
// header and keeps it attached gets nothing of the next user's session on
// that station, the link's hid-control FIFO goes too, and a daemon started
// after a kill -9 of the last one removes what that one left behind.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "kdrv/vdev_layout.h"
#include "link_itest_support.h"
#include "videodev/video_device_layout.h"

namespace {

using namespace linkitest;

constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;

// One row of /proc/sysvipc/shm or msg, as seen inside the sandbox.
struct SysvRow {
    key_t key = 0;
    int id = -1;
    unsigned mode = 0;
    uid_t uid = 0;
    uid_t cuid = 0;
};

// What the user writes into her segment's header.
struct Scribble {
    const char* name;
    void (*write)(VdevHeader& header);
};

// Ids the release used to take from the record and destroy.
void DeviceIds(VdevRecord& record) {
    record.slot_count = VDEV_NODE_SLOTS;
    record.slots[1] = 5;
    record.slots[2] = 6;
    record.slots[3] = 0x12;
}

const Scribble kScribbles[] = {
    {"ring count", [](VdevHeader& h) { h.global.ring_count = 0xFFFFFFFFu; }},
    // The record is looked for over the ring descriptors, where she writes one.
    {"record position",
     [](VdevHeader& h) {
         h.global.ring_count = 0;
         auto* moved = reinterpret_cast<VdevRecord*>(reinterpret_cast<char*>(&h) + sizeof(VdevGlobal));
         moved->magic = VDEV_RECORD_MAGIC;
         DeviceIds(*moved);
     }},
    {"device ids", [](VdevHeader& h) { DeviceIds(h.record); }},
};

// What the earlier session's user sees of the station's next session.
struct HerView {
    int old_id = -1;
    int new_id = -1;
    int attach_error = 0;  // errno of attaching the new segment
    int queue_error = 0;   // errno of a message to the new queue
};

class StationObjects : public DeviceLink {
protected:
    void TearDown() override {
        if (keyboard_ >= 0) close(keyboard_);
        DeviceLink::TearDown();
    }

    static hvdev::DeviceProfile Profile(const std::string& serial) {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = serial;
        return profile;
    }

    std::vector<SysvRow> Rows(const std::string& kind) {
        Process cat = box_.Run({"cat", "/proc/sysvipc/" + kind});
        std::istringstream lines(cat.Stdout());
        std::string header;
        std::getline(lines, header);
        std::vector<std::string> names;
        std::istringstream columns(header);
        for (std::string name; columns >> name;) names.push_back(name);
        std::vector<SysvRow> rows;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            SysvRow row;
            std::string value;
            for (size_t i = 0; i < names.size() && fields >> value; ++i) {
                if (names[i] == "key") row.key = std::stoi(value);
                if (names[i] == "shmid" || names[i] == "msqid") row.id = std::stoi(value);
                if (names[i] == "perms") row.mode = std::stoul(value, nullptr, 8);
                if (names[i] == "uid") row.uid = std::stoul(value);
                if (names[i] == "cuid") row.cuid = std::stoul(value);
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::optional<SysvRow> Under(const std::string& kind, uint32_t station) {
        for (const SysvRow& row : Rows(kind)) {
            if (row.key == static_cast<key_t>(station)) return row;
        }
        return std::nullopt;
    }

    bool NothingUnder(uint32_t station) { return !Under("shm", station) && !Under("msg", station); }

    bool SomethingOf(uid_t user) {
        for (const char* kind : {"shm", "msg"}) {
            for (const SysvRow& row : Rows(kind)) {
                if (row.uid == user || row.cuid == user) return true;
            }
        }
        return false;
    }

    // The user's log-in, as the display manager's PAM module reports it.
    bool LogIn(uint32_t station, const std::string& user, uid_t uid) {
        Process call = box_.Run({"dbus-send", "--system", "--print-reply", "--dest=com.Halvermoot.TerminalServer",
                                 "/com/Halvermoot/TerminalServer", "com.Halvermoot.TerminalServer.SessionUser",
                                 "uint32:" + std::to_string(station), "string:" + user});
        return call.Wait(0ms) == 0 && wait_until(
                                          [&] {
                                              auto segment = Under("shm", station);
                                              return segment && segment->uid == uid;
                                          },
                                          10s);
    }

    // The keyboard driver's endpoint, as the session's X server makes it:
    // the link then makes the station's hid-control FIFO.
    bool StartKeyboardDriver(uint32_t station) {
        const std::string fifo = box_.Path("/run/hvxh" + std::to_string(station) + "k.sock");
        unlink(fifo.c_str());
        if (keyboard_ >= 0) close(keyboard_);
        keyboard_ = mkfifo(fifo.c_str(), 0600) == 0 ? open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        return keyboard_ >= 0;
    }

    // Her process: attaches the station's segment as her own, writes
    // `scribble` into it and keeps it attached (the id through `report`)
    // until a byte comes on `go`; then tries the station's new segment and
    // queue, answers what she found and lets the old one go. (The sandbox's
    // forking parent holds the pipes' other ends too: no end of file comes.)
    pid_t Her(uint32_t station, const Scribble& scribble, int go, int report) {
        const pid_t child = box_.Fork();
        if (child != 0) return child;
        if (setgroups(0, nullptr) != 0 || setresgid(kAlice, kAlice, kAlice) != 0 ||
            setresuid(kAlice, kAlice, kAlice) != 0)
            _exit(2);
        HerView view;
        view.old_id = shmget(static_cast<key_t>(station), 0, 0);
        void* old = view.old_id >= 0 ? shmat(view.old_id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (old == reinterpret_cast<void*>(-1)) _exit(3);
        scribble.write(*static_cast<VdevHeader*>(old));
        if (write(report, &view.old_id, sizeof view.old_id) != sizeof view.old_id) _exit(4);
        char byte;
        if (read(go, &byte, 1) != 1) _exit(5);
        view.new_id = shmget(static_cast<key_t>(station), 0, 0);
        if (shmat(view.new_id, nullptr, SHM_RDONLY) == reinterpret_cast<void*>(-1)) view.attach_error = errno;
        const struct {
            long type = 1;
            char text[4] = "hi";
        } message;
        if (msgsnd(msgget(static_cast<key_t>(station), 0), &message, sizeof message.text, IPC_NOWAIT) != 0)
            view.queue_error = errno;
        shmdt(old);
        if (write(report, &view, sizeof view) != sizeof view) _exit(6);
        _exit(0);
    }

    // Opens of the control node, through which a release destroys
    // companion devices: a regular file stands in for it.
    int WatchControlNode() {
        if (!box_.WriteFile("/dev/korrelctl", "")) return -1;
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch >= 0 && inotify_add_watch(watch, box_.Path("/dev/korrelctl").c_str(), IN_OPEN) < 0) {
            close(watch);
            return -1;
        }
        return watch;
    }

    int keyboard_ = -1;
};

// Reads `size` bytes from a pipe within `timeout`; false otherwise.
bool ReadWithin(int fd, void* out, size_t size, std::chrono::milliseconds timeout) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(timeout.count())) == 1 && read(fd, out, size) == static_cast<ssize_t>(size);
}

// Serial "0003001" on head 0: station 3001, station id 12004.
constexpr const char* kSerial = "0003001";
constexpr uint32_t kStation = 12004;

TEST_F(StationObjects, TheNextUserGetsANewSegmentThatTheLastOneCannotReach) {
    const std::string hid_control = "/run/hvxh" + std::to_string(kStation) + "h.sock";
    const int control_node = WatchControlNode();
    ASSERT_GE(control_node, 0);
    for (const Scribble& scribble : kScribbles) {
        SCOPED_TRACE(scribble.name);
        auto alice = AcceptedDevice(Profile(kSerial)).first;
        ASSERT_TRUE(wait_until([&] { return Under("shm", kStation) && Under("msg", kStation); }, 15s));
        ASSERT_TRUE(LogIn(kStation, "alice", kAlice));
        ASSERT_TRUE(StartKeyboardDriver(kStation));
        ASSERT_TRUE(wait_until([&] { return box_.Exists(hid_control); }, 30s)) << "the link made no hid-control FIFO";

        int go[2], report[2];
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        const pid_t her = Her(kStation, scribble, go[0], report[1]);
        ASSERT_GT(her, 0);
        close(go[0]);
        close(report[1]);
        int old_id = -1;
        ASSERT_TRUE(ReadWithin(report[0], &old_id, sizeof old_id, 10s)) << "she could not attach her segment";

        alice->Close();
        EXPECT_TRUE(wait_until([&] { return NothingUnder(kStation); }, 30s)) << "her session's objects outlived it";
        EXPECT_TRUE(wait_until([&] { return !box_.Exists(hid_control); }, 10s)) << "the hid-control FIFO stayed";

        auto bob = AcceptedDevice(Profile(kSerial)).first;
        ASSERT_TRUE(wait_until([&] { return Under("shm", kStation) && Under("msg", kStation); }, 15s));
        ASSERT_TRUE(LogIn(kStation, "bob", kBob));
        const SysvRow segment = Under("shm", kStation).value();
        EXPECT_EQ(segment.cuid, 0u);
        EXPECT_EQ(segment.mode & 0777, 0600u);

        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        HerView view;
        EXPECT_TRUE(ReadWithin(report[0], &view, sizeof view, 10s));
        close(report[0]);
        int status = 0;
        EXPECT_EQ(waitpid(her, &status, 0), her);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(view.old_id, old_id);
        EXPECT_NE(view.new_id, view.old_id) << "bob's segment is the one she kept";
        EXPECT_EQ(view.new_id, segment.id);
        EXPECT_EQ(view.attach_error, EACCES);
        EXPECT_EQ(view.queue_error, EACCES);
        EXPECT_FALSE(SomethingOf(kAlice)) << "a SysV object of hers remains";

        bob->Close();
        EXPECT_TRUE(wait_until([&] { return NothingUnder(kStation); }, 30s));
    }
    inotify_event event{};
    EXPECT_LT(read(control_node, &event, sizeof event), 0) << "the control node was opened";
    close(control_node);
}

// Serial "0003002" on head 0: station 3002, station id 12008.
constexpr const char* kKilledSerial = "0003002";
constexpr uint32_t kKilledStation = 12008;
// A key no station of this test uses.
constexpr key_t kHerKey = 12012;

TEST_F(StationObjects, ADaemonStartedAfterAKillRemovesWhatTheKilledOneLeft) {
    auto device = AcceptedDevice(Profile(kKilledSerial)).first;
    ASSERT_TRUE(wait_until([&] { return Under("shm", kKilledStation) && Under("msg", kKilledStation); }, 15s));
    ASSERT_TRUE(LogIn(kKilledStation, "alice", kAlice));
    // A segment of a station's size that she made herself: no daemon's.
    const pid_t maker = box_.Fork();
    if (maker == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kAlice, kAlice, kAlice) != 0 ||
            setresuid(kAlice, kAlice, kAlice) != 0)
            _exit(2);
        _exit(shmget(kHerKey, kKeldLayout.segment_size, IPC_CREAT | IPC_EXCL | 0600) >= 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const int killed = DaemonPid();
    box_.Run({"kill", "-KILL", std::to_string(killed)});
    ASSERT_TRUE(daemon_.Wait(10s).has_value());
    const SysvRow segment = Under("shm", kKilledStation).value();
    const SysvRow queue = Under("msg", kKilledStation).value();

    daemon_ = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_until([&] { return DaemonPid() != killed; }, 15s) && wait_for_hvltsd(box_)) << daemon_.Stderr();
    for (const auto& [what, id] : {std::pair{"video segment", segment.id}, {"station queue", queue.id}}) {
        const std::string line = std::string("Removed the ") + what + " " + std::to_string(id) + " of station " +
                                 std::to_string(kKilledStation) + " left by an earlier daemon";
        EXPECT_TRUE(box_.WaitForLog([&](const SyslogRecord& r) { return r.message.find(line) != std::string::npos; }))
            << line;
    }
    EXPECT_TRUE(NothingUnder(kKilledStation));
    const auto hers = Under("shm", static_cast<uint32_t>(kHerKey));
    ASSERT_TRUE(hers.has_value()) << "her own segment is no daemon's to remove";
    EXPECT_EQ(hers->cuid, kAlice);
}

}  // namespace
