// The session list: numbers, replacement, removal, records and events.
#include <sched.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "segproducer/station_device.h"

#include "kdrv/korrelctl.h"
#include "netapi/request.h"
#include "records/record_bytes.h"
#include "sessions_fixture.h"
#include "sys/nerror.h"

namespace {

constexpr SeenEvent added(uint32_t station) { return {NETAPI_EVENT_SESSION_ADDED, station, true}; }
constexpr SeenEvent removed(uint32_t station) { return {NETAPI_EVENT_SESSION_REMOVED, station, false}; }
constexpr SeenEvent stopped(uint32_t station) { return {NETAPI_EVENT_SESSION_STOPPED, station, true}; }
constexpr SeenEvent started(uint32_t station) { return {NETAPI_EVENT_SESSION_STARTED, station, true}; }

// Real station segments (in the test's own IPC namespace), no queue.
VirtualDevice* station_segments(const VideoDeviceRequest& request, int* queue_id) {
    VirtualDevice* device =
        BuildStationDevice(kKeldLayout, request.station_id, request.width, request.height, request.depth);
    if (device && vdev_commit(device) != 0) {
        vdev_free(device);
        return nullptr;
    }
    *queue_id = -1;
    return device;
}

TEST_F(SessionsTest, NumbersAreReusedLowestFirst) {
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 11), 1u);
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 12), 2u);
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 13), 3u);
    EXPECT_TRUE(list->RemoveSession(SESSION_KEY_STATION, 12));
    EXPECT_FALSE(NumberOf(12));
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 14), 2u);
    EXPECT_EQ(list->Count(), 3u);
}

TEST_F(SessionsTest, ReplacingAStationStopsAndRemovesTheOldSessionFirst) {
    Add(DEVICE_TYPE_NETWORK, 21);
    SessionHolder old;
    ASSERT_TRUE(list->FindByStation(21, old));
    Add(DEVICE_TYPE_NETWORK, 21);

    EXPECT_EQ(sink.Events(), (std::vector<SeenEvent>{added(21), stopped(21), removed(21), added(21)}));
    EXPECT_EQ(list->Count(), 1u);
    SessionHolder current;
    ASSERT_TRUE(list->FindByStation(21, current));
    EXPECT_NE(current.Get(), old.Get());
    // The new number is taken before the old session goes; the old one is free after.
    EXPECT_EQ(current->SessionNumber(), 2u);
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 22), 1u);
    // 257 reaches only local clients; the others also raise the bus signal.
    EXPECT_EQ(bus->Signals(), 4);
}

// A reconnecting device's new session takes the same segment key. The old
// session may still be held somewhere when it leaves the list; when that
// last holder lets go, the new session's segment must stay.
TEST_F(SessionsTest, ReplacedSessionHeldElsewhereLeavesTheNewSegmentAlone) {
    ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "cannot make an IPC namespace: " << strerror(errno);
    SessionEnvironment env = Environment();
    env.create_video_device = station_segments;
    CxAutoCastPointer<Sessions> sessions(new Sessions(env));
    constexpr uint32_t kStation = 4711;

    DeviceRecord first = device(DEVICE_TYPE_NETWORK, kStation, 0);
    ASSERT_EQ(sessions->AddSession(first), 0);
    SessionHolder old;
    ASSERT_TRUE(sessions->FindByStation(kStation, old));
    DeviceRecord second = device(DEVICE_TYPE_NETWORK, kStation, 0);
    ASSERT_EQ(sessions->AddSession(second), 0);
    ASSERT_GE(shmget(kStation, 0, 0), 0);

    old.Reset();  // the old session is destroyed now
    EXPECT_GE(shmget(kStation, 0, 0), 0) << "the new session lost its segment";

    sessions->DropAll();
    EXPECT_LT(shmget(kStation, 0, 0), 0) << "the last session's segment outlived it";
}

TEST_F(SessionsTest, StoppedPciSessionStaysWithItsNumber) {
    const uint32_t station = pci_station_id(0, 1);
    const uint32_t number = Add(DEVICE_TYPE_PCI_STATION, station);
    SessionHolder session;
    ASSERT_TRUE(list->FindByStation(station, session));
    EXPECT_TRUE(list->StopSession(session.Get()));
    EXPECT_EQ(NumberOf(station), number);
    EXPECT_EQ(sink.Events(), (std::vector<SeenEvent>{added(station), stopped(station)}));
}

TEST_F(SessionsTest, AStopThatLosesTheRaceFreesNothing) {
    Add(DEVICE_TYPE_NETWORK, 31);
    SessionHolder first;
    ASSERT_TRUE(list->FindByStation(31, first));
    EXPECT_TRUE(list->StopSession(first.Get()));
    // A new session takes number 1 before the second stop of the old one.
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 32), 1u);
    EXPECT_TRUE(list->StopSession(first.Get()));

    EXPECT_EQ(sink.Count(NETAPI_EVENT_SESSION_REMOVED), 1u);
    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 33), 2u) << "number 1 is still in use";
}

TEST_F(SessionsTest, RefusesStationZeroAndAFullList) {
    DeviceRecord zero = device(DEVICE_TYPE_NETWORK, 0);
    EXPECT_EQ(list->AddSession(zero), -1);
    EXPECT_EQ(list->Count(), 0u);

    for (uint32_t station = 1; station <= kSessionNumberLast; ++station) Add(DEVICE_TYPE_PCI_STATION, station);
    ASSERT_EQ(list->Count(), kSessionNumberLast);
    const size_t announced = sink.Count(NETAPI_EVENT_SESSION_ADDED);

    DeviceRecord extra = device(DEVICE_TYPE_NETWORK, 1000);
    EXPECT_EQ(list->AddSession(extra), -1);
    EXPECT_EQ(list->Count(), kSessionNumberLast);
    EXPECT_EQ(sink.Count(NETAPI_EVENT_SESSION_ADDED), announced);
    EXPECT_FALSE(NumberOf(1000));
}

TEST_F(SessionsTest, RemoveFindsByKeyOnce) {
    Add(DEVICE_TYPE_NETWORK, 41);
    EXPECT_FALSE(list->RemoveSession(3, 41)) << "unknown key kinds find nothing";
    EXPECT_TRUE(list->RemoveSession(SESSION_KEY_STATION, 41));
    EXPECT_FALSE(list->RemoveSession(SESSION_KEY_STATION, 41));
    EXPECT_EQ(sink.Events(), (std::vector<SeenEvent>{added(41), stopped(41), removed(41)}));
}

TEST_F(SessionsTest, RemovalLeavesASuspendedSessionByKeyAndByReference) {
    Add(DEVICE_TYPE_NETWORK, 42);
    SessionHolder session;
    ASSERT_TRUE(list->FindByStation(42, session));
    session->Start();
    session->StartUserSession(geteuid() == 0 ? "nobody" : "root");
    ASSERT_EQ(session->State(), SESSION_AUTHORIZED);
    ASSERT_EQ(session->Terminate(), 0);
    ASSERT_EQ(session->State(), SESSION_SUSPENDED);

    EXPECT_TRUE(list->RemoveSession(SESSION_KEY_STATION, 42));
    EXPECT_TRUE(list->RemoveSession(session.Get()));
    EXPECT_EQ(session->State(), SESSION_SUSPENDED);
    EXPECT_EQ(NumberOf(42), 1u) << "a suspended session waits for its device";

    session->Start();
    EXPECT_TRUE(list->RemoveSession(session.Get()));
    EXPECT_FALSE(NumberOf(42));
    EXPECT_FALSE(list->RemoveSession(nullptr));
}

TEST_F(SessionsTest, StartRaisesStartedAndFindsByEveryKey) {
    Add(DEVICE_TYPE_NETWORK, 51, getpid());
    EXPECT_EQ(list->StartSession(SESSION_KEY_STATION, 51), 0);
    EXPECT_EQ(list->StartSession(SESSION_KEY_STATION, 51), -1) << "already started";
    EXPECT_EQ(list->StartSession(SESSION_KEY_STATION, 52), -1) << "no such session";
    EXPECT_EQ(sink.Events(), (std::vector<SeenEvent>{added(51), started(51), started(51)}));

    SessionHolder by_pid, by_display;
    EXPECT_TRUE(list->Find(SESSION_KEY_PROCESS, static_cast<uint32_t>(getpid()), by_pid));
    by_pid->SetDisplayNumber(17);
    EXPECT_TRUE(list->Find(SESSION_KEY_DISPLAY, 17, by_display));
    EXPECT_EQ(by_pid.Get(), by_display.Get());
    SessionHolder none;
    EXPECT_FALSE(list->FindByPid(0, none)) << "0 names no link process";
    by_pid->ClearLinkProcess();  // the stop must not signal this test
}

struct ListCase {
    uint32_t flags;
    uint32_t capacity;
    int sessions;
    int32_t result;
};

TEST_F(SessionsTest, RecordListCapacityAndFlags) {
    const ListCase cases[] = {
        {0, kSessionListHeaderSize, 0, 0},
        {0, kSessionListHeaderSize, 1, kNetApiBufferTooSmall},
        {0, static_cast<uint32_t>(session_list_size(1)), 1, 0},
        {0x20, static_cast<uint32_t>(session_list_size(1)), 1, kNetApiInvalidParameter},
    };
    for (const ListCase& c : cases) {
        list->DropAll();
        for (int i = 0; i < c.sessions; ++i) Add(DEVICE_TYPE_NETWORK, 60 + i);
        std::vector<uint8_t> buffer(c.capacity, 0xEE);
        uint32_t length = 0;
        EXPECT_EQ(list->GetSessionRecords(c.flags, buffer, length), c.result) << c.capacity << " " << c.sessions;
        if (c.result != 0) {
            EXPECT_EQ(buffer, std::vector<uint8_t>(c.capacity, 0xEE)) << "nothing is written on refusal";
            continue;
        }
        ASSERT_EQ(length, session_list_size(c.sessions));
        auto header = record_from_bytes<SessionListHeader>(std::span(buffer).first(kSessionListHeaderSize));
        EXPECT_EQ(header->record_count, c.sessions);
        if (c.sessions == 1) {
            auto record = record_from_bytes<SessionRecord>(std::span(buffer).subspan(kSessionListHeaderSize));
            EXPECT_EQ(record->station_id, 60u);
            EXPECT_STREQ(record->title, "Session 1");
        }
    }
}

TEST_F(SessionsTest, ProgramInfoAndListText) {
    Add(DEVICE_TYPE_NETWORK, 71);
    SessionHolder session;
    ASSERT_TRUE(list->FindByStation(71, session));
    session->SetDisplayNumber(5);

    SessionProgramRecord program{};
    EXPECT_EQ(list->GetSessionProgram(5, &program), -1) << "no program and no Autostart";
    EXPECT_EQ(list->SetSessionProgram(71, "xterm", 6), 0);
    EXPECT_EQ(list->SetSessionProgram(72, "xterm", 6), -1);
    EXPECT_EQ(list->SetSessionProgram(71, "xterm", 0), -1);
    ASSERT_EQ(list->GetSessionProgram(5, &program), 0);
    EXPECT_STREQ(program.program, "xterm");
    EXPECT_EQ(program.station_id, 71u);

    SessionInfoRecord info{};
    EXPECT_EQ(list->GetSessionInfo(5, &info), 0);
    EXPECT_EQ(info.device_type, DEVICE_TYPE_NETWORK);
    EXPECT_EQ(list->GetSessionInfo(6, &info), -1);
    EXPECT_EQ(list->GetSessionInfo(5, nullptr), -1);

    std::vector<std::string> texts;
    list->GetSessionListText(SESSION_UNINITIALIZED, "", texts);
    EXPECT_EQ(texts, std::vector<std::string>{"71"});
    texts.clear();
    list->GetSessionListText(SESSION_STARTED, "", texts);
    EXPECT_TRUE(texts.empty());
}

TEST_F(SessionsTest, EventsRaisedUnderTheLockArriveAfterItInOrder) {
    // A sink that looks at the list when it hears of an addition: were it
    // called under the list lock of another thread, this would deadlock.
    struct LookingSink : ISessionEventSink {
        Sessions* list = nullptr;
        std::vector<size_t> counts;
        void SessionEvent(uint32_t, uint32_t, uint32_t, const SessionRecord*) override {
            std::thread other([&] { counts.push_back(list->Count()); });
            other.join();
        }
    } looking;
    looking.list = list.Get();
    list->SetNotificationSink(&looking);
    Add(DEVICE_TYPE_NETWORK, 81);
    Add(DEVICE_TYPE_NETWORK, 81);
    EXPECT_EQ(looking.counts, (std::vector<size_t>{1, 1, 1, 1}));
    list->SetNotificationSink(&sink);
}

TEST_F(SessionsTest, UserChangeOnlyRaisesTheBusSignal) {
    list->NotifyEvent(kSessionEventUserChanged, nullptr, 0);
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(bus->Signals(), 1);
    list->SetStationNotifyTarget(nullptr);
    list->NotifyEvent(kSessionEventUserChanged, nullptr, 0);
    EXPECT_EQ(bus->Signals(), 1) << "nothing is sent while no target is set";
}

TEST_F(SessionsTest, ConsoleUserKeepsThirtyOneCharacters) {
    list->SetConsoleUser(std::string(40, 'u'));
    EXPECT_EQ(list->GetConsoleUser(), std::string(31, 'u'));
}

// A link process stand-in: a child of the test that waits for its SIGTERM.
class LinkChild {
public:
    LinkChild() {
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            _exit(0);
        }
    }
    ~LinkChild() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_;
};

// After a log-out has signalled the link, the link's own stop request (by its
// process id) and the reap of the link must still find the session, or it
// stays listed for good; a reaped or suspended link finds nothing.
TEST_F(SessionsTest, ALoggedOutSessionIsStillFoundByItsLink) {
    LinkChild link;
    Add(DEVICE_TYPE_NETWORK, 91, link.Pid());
    ASSERT_EQ(list->StartSession(SESSION_KEY_STATION, 91), 0);
    SessionHolder session;
    ASSERT_TRUE(list->FindByStation(91, session));
    session->StartUserSession("");  // the network log-out stops the session and signals its link
    ASSERT_EQ(session->ProcessId(), 0) << "the link was signalled once";

    SessionHolder by_pid;
    EXPECT_TRUE(list->Find(SESSION_KEY_PROCESS, static_cast<uint32_t>(link.Pid()), by_pid)) << "the reaper's lookup";
    EXPECT_TRUE(list->RemoveSession(SESSION_KEY_PROCESS, static_cast<uint32_t>(link.Pid())));
    EXPECT_FALSE(NumberOf(91)) << "the link's stop removed the session";

    // Reaped: the id may be anybody's now.
    Add(DEVICE_TYPE_NETWORK, 92, link.Pid());
    ASSERT_TRUE(list->FindByStation(92, session));
    session->ClearLinkProcess();
    EXPECT_FALSE(list->FindByPid(link.Pid(), by_pid));

    // Suspended: the display outlives the link, and so does the session.
    LinkChild suspended;
    Add(DEVICE_TYPE_NETWORK, 93, suspended.Pid());
    ASSERT_TRUE(list->FindByStation(93, session));
    list->StartSession(SESSION_KEY_STATION, 93);
    session->StartUserSession("root");
    session->Terminate();
    ASSERT_EQ(session->State(), SESSION_SUSPENDED);
    EXPECT_FALSE(list->FindByPid(suspended.Pid(), by_pid));
}

// A display manager whose StopDisplay waits until the test lets it go.
class GatedStops : public IDisplayManagerClient {
public:
    std::optional<std::string> StartDisplay(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void StopDisplay(const std::string&) override {
        std::unique_lock lock(mutex_);
        inside_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void WaitUntilInside() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inside_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
};

// A stop that is slow in the display manager while the device reconnects:
// its 263 would reach clients after the replacement's 256 and read as the
// new session's stop.
TEST_F(SessionsTest, AStopOvertakenByAReplacementRaisesNoStaleStop) {
    auto display_manager = std::make_shared<GatedStops>();
    SessionEnvironment env = Environment();
    env.display_manager = display_manager;
    CxAutoCastPointer<Sessions> sessions(new Sessions(env));
    sessions->SetNotificationSink(&sink);
    DeviceRecord first = device(DEVICE_TYPE_NETWORK, 95);
    sessions->AddSession(first);
    sessions->StartSession(SESSION_KEY_STATION, 95);
    SessionHolder old;
    ASSERT_TRUE(sessions->FindByStation(95, old));
    old->SetDisplayNumber(7);

    std::thread stopping([&] { sessions->StopSession(old.Get()); });
    display_manager->WaitUntilInside();
    DeviceRecord second = device(DEVICE_TYPE_NETWORK, 95);
    sessions->AddSession(second);
    display_manager->Release();
    stopping.join();

    EXPECT_EQ(sink.Events(), (std::vector<SeenEvent>{added(95), started(95), stopped(95), removed(95), added(95)}));
    EXPECT_EQ(sessions->Count(), 1u);
    sessions->DropAll();
    sessions->SetNotificationSink(nullptr);
}

// The device reconnects while the 256 of its first session is still being
// delivered, before that session has made its devices: the first session
// must not make (and so adopt) the segment of its replacement, which it
// would take along when it goes.
TEST_F(SessionsTest, ASessionReplacedDuringItsAnnouncementMakesNoDevices) {
    ASSERT_EQ(unshare(CLONE_NEWIPC), 0) << "cannot make an IPC namespace: " << strerror(errno);
    SessionEnvironment env = Environment();
    env.create_video_device = station_segments;
    CxAutoCastPointer<Sessions> sessions(new Sessions(env));
    constexpr uint32_t kStation = 4712;

    // Holds the first announcement until the replacement is in.
    struct SlowSink : ISessionEventSink {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false, released = false;
        void SessionEvent(uint32_t event, uint32_t, uint32_t, const SessionRecord*) override {
            std::unique_lock lock(mutex);
            if (event != NETAPI_EVENT_SESSION_ADDED || inside) return;
            inside = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
    } slow;
    sessions->SetNotificationSink(&slow);

    int first_result = 0;
    std::thread first([&] {
        DeviceRecord record = device(DEVICE_TYPE_NETWORK, kStation);
        first_result = sessions->AddSession(record);
    });
    {
        std::unique_lock lock(slow.mutex);
        slow.changed.wait(lock, [&] { return slow.inside; });
    }
    DeviceRecord second = device(DEVICE_TYPE_NETWORK, kStation);
    EXPECT_EQ(sessions->AddSession(second), 0);
    {
        std::lock_guard lock(slow.mutex);
        slow.released = true;
        slow.changed.notify_all();
    }
    first.join();  // the first session is gone with AddSession's reference

    EXPECT_EQ(first_result, -1) << "a replaced session made devices";
    EXPECT_GE(shmget(kStation, 0, 0), 0) << "the new session lost its segment";
    sessions->SetNotificationSink(nullptr);
    sessions->DropAll();
    EXPECT_LT(shmget(kStation, 0, 0), 0);
}

// A CREATE whose video device cannot be made is answered with the failure
// and leaves nothing behind: no entry, no number taken.
TEST_F(SessionsTest, ANetworkSessionWithoutItsVideoDeviceIsNotKept) {
    struct Case {
        const char* what;
        VideoDeviceFactory factory;
    };
    const Case cases[] = {
        {"the device is refused", [](const VideoDeviceRequest&, int*) -> VirtualDevice* { return nullptr; }},
        {"making it throws",
         [](const VideoDeviceRequest&, int*) -> VirtualDevice* { throw NError(STATION_VIDEO_NODE_ERROR); }},
        {"nothing can make one", nullptr},
    };
    for (const Case& c : cases) {
        SessionEnvironment env = Environment();
        env.create_video_device = c.factory;
        RecordingSink events;
        CxAutoCastPointer<Sessions> sessions(new Sessions(env));
        sessions->SetNotificationSink(&events);
        DeviceRecord record = device(DEVICE_TYPE_NETWORK, 61, 0);
        int32_t result = 0;
        try {
            result = sessions->AddSession(record);
        } catch (const NError& error) {
            result = error.Code();
        }
        EXPECT_NE(result, 0) << c.what;
        EXPECT_EQ(sessions->Count(), 0u) << c.what;
        EXPECT_EQ(events.Events(), (std::vector<SeenEvent>{added(61), stopped(61), removed(61)})) << c.what;
        // Its number is free again.
        DeviceRecord next = device(DEVICE_TYPE_PCI_STATION, pci_station_id(0, 0));
        sessions->AddSession(next);
        EXPECT_EQ(+next.session_number, 1u) << c.what;
        sessions->SetNotificationSink(nullptr);
        sessions->DropAll();
    }
}

// With every number taken, a device that comes back replaces its own
// session instead of being refused; a new station is still refused.
TEST_F(SessionsTest, AFullListTakesBackADeviceThatReplacesItsSession) {
    for (uint32_t station = 1; station <= kSessionNumberLast; ++station) Add(DEVICE_TYPE_NETWORK, station);
    ASSERT_EQ(list->Count(), kSessionNumberLast);
    SessionHolder old;
    ASSERT_TRUE(list->FindByStation(7, old));

    EXPECT_EQ(Add(DEVICE_TYPE_NETWORK, 7), 7u);
    SessionHolder current;
    ASSERT_TRUE(list->FindByStation(7, current));
    EXPECT_NE(current.Get(), old.Get());
    EXPECT_EQ(list->Count(), kSessionNumberLast);

    DeviceRecord extra = device(DEVICE_TYPE_NETWORK, 1000);
    EXPECT_EQ(list->AddSession(extra), -1);
    EXPECT_FALSE(NumberOf(1000));
}

// A link reports the display it started for its own session. When the
// device has connected again meanwhile, the station's session belongs to the
// new link: the old link's display must not take the new session's place.
TEST_F(SessionsTest, OnlyTheSessionsOwnLinkSetsItsDisplay) {
    constexpr pid_t kOldLink = 4001, kNewLink = 4002;
    Add(DEVICE_TYPE_NETWORK, 97, kOldLink);
    Add(DEVICE_TYPE_NETWORK, 97, kNewLink);  // the replacement
    SessionHolder session;
    ASSERT_TRUE(list->FindByStation(97, session));

    EXPECT_TRUE(list->SetDisplay(97, 21, kNewLink));
    EXPECT_FALSE(list->SetDisplay(97, 22, kOldLink)) << "the replaced link's report";
    EXPECT_EQ(session->DisplayText(), ":21");
    EXPECT_TRUE(list->SetDisplay(97, 23, 0)) << "a report that names no link";
    EXPECT_EQ(session->DisplayText(), ":23");
    EXPECT_FALSE(list->SetDisplay(98, 24, 0)) << "a station without a session";
}

}  // namespace

// The station's run-time autologin file is the decision of the link that owns
// the session: links of one station that race each other decide into files
// of their own, the list puts the winner's in place as it lists its session,
// and the file goes when that session leaves the list.
TEST_F(SessionsTest, TheRunTimeAutologinFileFollowsTheOwningLink) {
    constexpr uint32_t kStation = 97;
    const std::string file = dir.File("P-97.autologin");
    const auto decide = [&](pid_t link, const char* user) {
        AutologinPaths pending = Environment().autologin;
        pending.pending_link = link;
        autologin_enable_user("P-97", user, pending);
    };
    const auto file_user = [&] {
        std::string user;
        return autologin_read("P-97", user, Environment().autologin) ? user : std::string("(none)");
    };

    decide(4001, "alice");
    Add(DEVICE_TYPE_NETWORK, kStation, 4001);
    EXPECT_EQ(file_user(), "alice");

    decide(4002, "bob");  // a link whose session is never listed
    EXPECT_EQ(file_user(), "alice") << "an undecided race changes nothing";

    Add(DEVICE_TYPE_NETWORK, kStation, 4003);  // its device sent no user
    EXPECT_EQ(file_user(), "(none)") << "the replaced session's file went with it";

    decide(4004, "carol");
    Add(DEVICE_TYPE_NETWORK, kStation, 4004);
    EXPECT_EQ(file_user(), "carol");
    EXPECT_FALSE(list->RemoveSession(SESSION_KEY_PROCESS, 4003)) << "the replaced link ends";
    EXPECT_EQ(file_user(), "carol") << "a replaced link's end leaves the owner's file";

    EXPECT_TRUE(list->RemoveSession(SESSION_KEY_PROCESS, 4004));
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "the file goes with its session";
    EXPECT_NE(access(dir.File("P-97.autologin.4004").c_str(), F_OK), 0) << "no pending file is left behind";
}
