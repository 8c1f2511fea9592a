// The request server in this process on a free loopback port, driven by
// raw-socket clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "cnetapi.h"
#include "kdrv/korrelctl.h"
#include "raw_client.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "sys/log.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Wraps a default device record, changed in just these fields, into a create message. At most one
// byte less than the size of `node_path` is copied, so a longer node is cut and the last byte of
// the field stays as the default record has it.
std::vector<uint8_t> create_request(uint32_t station_id, pid_t link_pid = 0, uint32_t type = DEVICE_TYPE_NETWORK,
                                    const std::string& node = "") {
    DeviceRecord record = make_device_record();
    record.device_type = static_cast<uint16_t>(type);
    record.station_id = station_id;
    record.link_pid = static_cast<uint32_t>(link_pid);
    record.model_code = 3000;
    std::memcpy(record.node_path, node.data(), std::min(node.size(), sizeof record.node_path - 1));
    const auto bytes = record_bytes(record);
    return *build_create_session(0, 0, 1, 0, bytes);
}

// Clears one flag of a finished request and leaves its other bytes and its size alone, so the
// header denies a part that the body still carries. memcpy is used because the field need not be
// aligned inside a byte vector.
std::vector<uint8_t> without_flag(std::vector<uint8_t> request, uint16_t flag) {
    uint16_t flags;
    std::memcpy(&flags, request.data() + offsetof(_RPCMESSAGE, flags), sizeof flags);
    flags = static_cast<uint16_t>(flags & ~flag);
    std::memcpy(request.data() + offsetof(_RPCMESSAGE, flags), &flags, sizeof flags);
    return request;
}

// To the kernel this is just a number: a socket can belong to it without any account of that uid
// on the host.
constexpr uid_t kNobody = 65534;

// The server drops a client on a thread of its own some time after the socket closes, so the count
// is polled. After 2000 rounds of 10 ms, about 20 s, the wait gives up and returns false.
bool wait_until_count(CNetApi& api, size_t clients) {
    for (int i = 0; i < 2000; ++i) {
        if (api.ClientCount() == clients) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Gives each test a server of its own, with the session paths inside a temporary directory.
// Connect() opens a client socket under a chosen uid, which works only when the tests run as root,
// since setfsuid() changes nothing for a caller without the privilege. Derived fixtures change
// limits and time-outs through Tune().
class CNetApiTest : public ::testing::Test {
protected:
    // Changes to the options before the server starts.
    virtual void Tune(NetApiServerOptions&) {}

    void SetUp() override {
        NetApiServerOptions options;
        // The kernel picks a free port, so tests never collide with a running server; Port() tells
        // which one it was.
        options.port = 0;
        // Short, so that a registrant which stops reading is cut off well within a test's time.
        options.send_timeout = 300ms;
        // The pid is compared at the time of the call, so a process made later by
        // MakeLinkProcess() counts as a link process, while the test's own pid does not.
        options.is_link_process = [this](pid_t pid) { return pid == link_pid_; };
        options.session_environment.korrel_conf = dir_.Path() + "/korrel.conf";
        options.session_environment.station_file_dir = dir_.Path();
        options.session_environment.opengl_dir = dir_.Path();
        options.session_environment.device_dir = dir_.File("dev");
        options.session_environment.autologin.config_dir = dir_.Path();
        options.session_environment.autologin.runtime_dir = dir_.Path();
        // A session's video device: a stand-in that is never used.
        options.session_environment.create_video_device = [](const VideoDeviceRequest&, int* queue) {
            *queue = -1;
            return vdev_create(1, 4096);
        };
        // Comes after the defaults, so that a derived fixture can override them, and before the
        // server is built from the options.
        Tune(options);
        api_ = std::make_shared<CNetApi>(options);
        api_->Start();
        ASSERT_NE(api_->Port(), 0);
    }

    void TearDown() override {
        // The server stops first, so that no request changes the list during the clean-up. The
        // sessions still listed then give up their link process before the child is reaped and its
        // pid becomes free for another process.
        api_->Stop();
        CxAutoCastPointer<Sessions> sessions;
        api_->GetSessions(sessions);
        std::vector<SessionHolder> left;
        sessions->CollectByType(DEVICE_TYPE_NETWORK, left);
        for (SessionHolder& session : left) session->ClearLinkProcess();
        // Closing the write end makes the child's read() return 0, and the child exits. Without
        // this the waitpid() below would block for ever.
        if (release_link_ >= 0) close(release_link_);
        if (link_pid_ > 0) waitpid(link_pid_, nullptr, 0);
    }

    // A connection whose socket `owner` created, as the kernel records it.
    int Connect(uid_t owner = 0) {
        // The filesystem uid is the calling thread's own, and the creator of
        // a socket is taken from it.
        setfsuid(owner);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The socket keeps the uid it was created with, so the thread can turn back to root at
        // once; connect() and everything after it run as root again.
        setfsuid(0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(api_->Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // A live process holding `connection` (as a link process holds its
    // request connection) until the test ends.
    pid_t MakeLinkProcess([[maybe_unused]] int connection) {
        int hold[2];
        if (pipe(hold) != 0) return -1;
        // The child gets a copy of every descriptor open at this moment, and close-on-exec changes
        // nothing because it never calls exec. It therefore holds connections made before this
        // call and none made after it.
        link_pid_ = fork();
        if (link_pid_ == 0) {
            // The child has to drop its own copy of the write end, or its read() would never see
            // the pipe end.
            close(hold[1]);
            char byte;
            (void)!read(hold[0], &byte, 1);
            // _exit() skips the exit handlers and the buffered output that the child copied from
            // the test process.
            _exit(0);
        }
        close(hold[0]);
        release_link_ = hold[1];
        return link_pid_;
    }

    TempDir dir_;
    pid_t link_pid_ = -1;
    int release_link_ = -1;
    std::shared_ptr<CNetApi> api_;
};

TEST_F(CNetApiTest, PingIsAnsweredWithTheBareReply) {
    RawClient client(Connect());
    ASSERT_TRUE(client.Request(build_ping()));
    auto reply = client.ReadReply();
    ASSERT_TRUE(reply);
    // The exact size is checked besides the fields, so a reply with data behind it would fail as
    // well.
    EXPECT_EQ(client.Last().size(), kNetApiReplySize);
    EXPECT_EQ(reply->result, kNetApiPingAnswer);
    EXPECT_EQ(reply->command, NETAPI_PING);
    EXPECT_EQ(reply->thread_id, 77u);
    EXPECT_EQ(reply->sequence, 0u);
}

// One row of the table below: a label for failure messages, the finished request bytes and the
// answer expected for them.
struct CommandCase {
    const char* name;
    std::vector<uint8_t> request;
    std::optional<int32_t> result;  // none: no reply
};

// Station 5 is created first, so the rows meet a list of one session. They share a connection and
// run in order, which matters: the display number 12 that station 5 receives is the one the state
// row names afterwards. Rows may be added, but moving those two changes what the later one tests.
TEST_F(CNetApiTest, CommandTableOfRefusals) {
    RawClient client(Connect());
    ASSERT_EQ(client.Result(create_request(5)), 0);

    // A single zero byte: the program part is present, but its text is empty.
    std::vector<uint8_t> lonely_zero = *build_set_session_program(5, std::vector<uint8_t>{0});
    // One byte is cut off and the size field at offset 4 is lowered to match, so the frame is
    // complete and only the record inside is too short. With the old size the server would go on
    // waiting for the missing byte instead of answering.
    std::vector<uint8_t> cut_create = create_request(6);
    cut_create.resize(cut_create.size() - 1);
    uint32_t size = static_cast<uint32_t>(cut_create.size());
    std::memcpy(cut_create.data() + 4, &size, sizeof size);

    const CommandCase cases[] = {
        {"create without the 64-byte part", without_flag(create_request(6), kNetApiFlagPart64),
         kNetApiInvalidParameter},
        {"create with a cut record", cut_create, kNetApiInvalidBuffer},
        {"create for station 0", create_request(0), kNetApiInvalidParameter},
        {"list with capacity 0", build_get_session_records(0, 0), kNetApiInvalidBuffer},
        {"list too small for one", build_get_session_records(0, kSessionListHeaderSize), kNetApiBufferTooSmall},
        {"list with reserved flags", build_get_session_records(0x20, 4096), kNetApiInvalidParameter},
        {"list", build_get_session_records(0, 4096), kNetApiSuccess},
        {"info with capacity 0", build_get_session_info(1, 0), kNetApiInvalidBuffer},
        {"register another key", register_request(4210), kNetApiInvalidParameter},
        {"stop by kind 3", build_stop_session(3, 5), kNetApiInvalidParameter},
        {"stop with no match", build_stop_session(SESSION_KEY_STATION, 99), kNetApiStopNoMatch},
        {"empty program", lonely_zero, kNetApiEmptyProgram},
        {"display of a station without session", *build_set_display_number(99, 12), 0},
        {"display of a station with one", *build_set_display_number(5, 12), kNetApiDisplaySet},
        {"state", build_set_session_state(12, 1), kNetApiStateAnswer},
        {"deprecated", build_deprecated(12, 100), std::nullopt},
        {"8194", build_command_8194(1, 2), std::nullopt},
    };
    for (const CommandCase& c : cases) {
        // Silence can only be shown by waiting, so rows without a reply cost 300 ms each, while an
        // expected reply may take up to 5 s on a slow host.
        EXPECT_EQ(client.Result(c.request, c.result ? 5000ms : 300ms), c.result) << c.name;
    }
    // The list reply carries the one session.
    ASSERT_EQ(client.Result(build_get_session_records(0, 100000)), 0);
    auto reply = decode_reply(client.Last());
    // The size of one record also shows that the refused creates for stations 6 and 0 left no
    // session behind.
    EXPECT_EQ(reply->data_size, session_list_size(1));
}

// One connection acts and two listen. Both listeners must get the same events, each under its own
// registration id, and a registration ends with its connection even if the client never
// unregisters.
TEST_F(CNetApiTest, RegistrantsHearEveryEventAndLeaveWithTheirConnection) {
    RawClient actor(Connect()), first(Connect()), second(Connect());
    ASSERT_TRUE(first.Request(register_request(kNetApiSessionEventsKey)));
    auto first_id = first.ReadReply();
    ASSERT_TRUE(second.Request(register_request(kNetApiSessionEventsKey)));
    auto second_id = second.ReadReply();
    ASSERT_TRUE(first_id && second_id);
    EXPECT_NE(first_id->value, second_id->value);
    EXPECT_NE(first_id->value, 0u);

    ASSERT_EQ(actor.Result(create_request(8)), 0);
    ASSERT_EQ(actor.Result(build_start_session(SESSION_KEY_STATION, 8)), 0);
    ASSERT_EQ(actor.Result(build_stop_session(SESSION_KEY_STATION, 8)), 0);

    // The three commands lead to four notifications for each registrant, compared as a whole with
    // the sequence that session_life() builds for the receiver's id and station 8.
    EXPECT_EQ(read_notifications(first, 4), session_life(first_id->value, 8));
    EXPECT_EQ(read_notifications(second, 4), session_life(second_id->value, 8));

    // Unregistering another connection's id removes nothing.
    std::vector<uint8_t> unregister = register_request(second_id->value);
    // The unregister message is a register message with its command replaced. It carries the
    // second client's id but is sent by the first, and it is answered with 0 all the same, so only
    // the count can show that nothing was removed.
    uint32_t code = NETAPI_UNREGISTER;
    std::memcpy(unregister.data() + offsetof(_RPCMESSAGE, command), &code, sizeof code);
    EXPECT_EQ(first.Result(unregister), 0);
    EXPECT_EQ(api_->RegistrationCount(), 2u);

    close(second.Fd());
    // The server notices the closed socket on that connection's reader thread, so the count is
    // polled for up to 100 rounds of 20 ms, about 2 s.
    for (int i = 0; i < 100 && api_->RegistrationCount() != 1; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(api_->RegistrationCount(), 1u) << "the closed registrant's registration goes with it";
}

// A framing error can't be repaired within a stream, as the start of the next message is unknown,
// so the server drops the connection. The ping on a second connection after each bad frame shows
// that the damage ends there.
TEST_F(CNetApiTest, ABadFrameClosesOnlyItsOwnConnection) {
    RawClient bad(Connect()), good(Connect());
    const uint8_t garbage[] = {'x', 'y', 'Z', 'Q', 0, 0, 0, 0};
    ASSERT_TRUE(bad.SendBytes(garbage));
    EXPECT_TRUE(bad.ClosedByServer());
    EXPECT_EQ(good.Result(build_ping()), kNetApiPingAnswer);

    RawClient huge(Connect());
    // The last four bytes are the size field. No body is ever sent, so the server has to refuse
    // this size from the header alone instead of waiting for the rest.
    const uint8_t oversized[] = {'Z', 'C', 0x19, 0x36, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_TRUE(huge.SendBytes(oversized));
    EXPECT_TRUE(huge.ClosedByServer());
    EXPECT_EQ(good.Result(build_ping()), kNetApiPingAnswer);
}

TEST_F(CNetApiTest, AFailingSessionStartIsAnsweredAndTheConnectionLives) {
    RawClient client(Connect());
    // A PCI station whose video node does not exist (as on any test host):
    // its start fails with the kernel-driver client's error.
    const uint32_t station = pci_station_id(7, 3);
    // The -1 is no refusal: the session is listed without device numbers, and the start request on
    // the next line finds it by its station.
    EXPECT_EQ(client.Result(create_request(station, 0, DEVICE_TYPE_PCI_STATION)), -1) << "PCI stations make no devices";
    EXPECT_EQ(client.Result(build_start_session(SESSION_KEY_STATION, station)), STATION_VIDEO_NODE_ERROR);
    // A failure in a service has to become an answer. An exception that reached the channel's
    // thread would end the connection, and this ping would get no reply.
    EXPECT_EQ(client.Result(build_ping()), kNetApiPingAnswer);
}

// Root opens a PCI station's and a USB box's node for its session: a record
// that names anything else is refused and leaves nothing listed.
TEST_F(CNetApiTest, PciAndUsbRecordsNameOnlyNodesOfTheirDrivers) {
    const std::string dev = dir_.File("dev");
    ASSERT_EQ(mkdir(dev.c_str(), 0755), 0);
    // Device 1:3 is the null device on Linux, a character device that can be opened without
    // effect. Making a node for it takes root.
    ASSERT_EQ(mknod((dev + "/box").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << strerror(errno);
    ASSERT_EQ(symlink((dev + "/box").c_str(), (dev + "/link").c_str()), 0);
    ASSERT_EQ(mkdir((dev + "/folder").c_str(), 0755), 0);
    write_text(dev + "/file", "");
    // This folder's name begins with the whole name of the allowed one, so a check that compared
    // only the leading text of the path would let devx/box pass as if it lay inside dev.
    ASSERT_EQ(mkdir(dir_.File("devx").c_str(), 0755), 0);
    ASSERT_EQ(mknod(dir_.File("devx/box").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);

    struct Case {
        const char* what;
        uint32_t type;
        uint32_t station;
        std::string node;
        bool accepted;
    };
    // Accepted sessions stay listed while the table runs, so the USB rows use the stations 40 to
    // 47, one each: a lookup can't find the session of an earlier row. The path rows differ in one
    // respect each, so a failure points at the check concerned.
    const Case cases[] = {
        {"first station of the first card", DEVICE_TYPE_PCI_STATION, pci_station_id(0, 0), "", true},
        {"last station of a card", DEVICE_TYPE_PCI_STATION, pci_station_id(5, 14), "", true},
        {"no station bits", DEVICE_TYPE_PCI_STATION, 0x20, "", false},
        {"no card bits", DEVICE_TYPE_PCI_STATION, 0x05, "", false},
        {"a character device", DEVICE_TYPE_USB_BOX, 40, dev + "/box", true},
        {"a link to it", DEVICE_TYPE_USB_BOX, 41, dev + "/link", false},
        {"a way out and back in", DEVICE_TYPE_USB_BOX, 42, dev + "/folder/../box", false},
        {"a folder", DEVICE_TYPE_USB_BOX, 43, dev + "/folder", false},
        {"a plain file", DEVICE_TYPE_USB_BOX, 44, dev + "/file", false},
        {"a device beside the folder", DEVICE_TYPE_USB_BOX, 45, dir_.File("devx/box"), false},
        {"a relative path", DEVICE_TYPE_USB_BOX, 46, "dev/box", false},
        {"no node", DEVICE_TYPE_USB_BOX, 47, "", false},
    };
    RawClient client(Connect());
    CxAutoCastPointer<Sessions> sessions;
    api_->GetSessions(sessions);
    for (const Case& c : cases) {
        // Accepted PCI and USB sessions make no devices: their answer is -1 too.
        EXPECT_EQ(client.Result(create_request(c.station, 0, c.type, c.node)),
                  c.accepted ? -1 : kNetApiInvalidParameter)
            << c.what;
        SessionHolder found;
        // The answer alone is not enough, because -1 doesn't say that a session was kept; the list
        // has to agree with it.
        EXPECT_EQ(sessions->FindByStation(c.station, found), c.accepted) << c.what;
    }
}

// A pid in a create request is kept only if it passes two tests. The test's own pid fails the
// first, as it is no link process; the link's pid fails the second over `other`, which it doesn't
// hold; over `client` it passes both.
TEST_F(CNetApiTest, OnlyALinkProcessOfOursHoldingThisConnectionIsKept) {
    RawClient client(Connect());
    CxAutoCastPointer<Sessions> sessions;
    api_->GetSessions(sessions);
    // The request still succeeds with an unfit pid: the session is made, and only the link to the
    // process is left out.
    ASSERT_EQ(client.Result(create_request(9, getpid())), 0);
    SessionHolder found;
    EXPECT_FALSE(sessions->FindByPid(getpid(), found)) << "the test itself is no link process";

    // `client` has to be connected before this call, since the child holds only what was open at
    // the fork.
    const pid_t link = MakeLinkProcess(client.Fd());
    ASSERT_GT(link, 0);
    RawClient other(Connect());  // made after the fork: the link does not hold it
    ASSERT_EQ(other.Result(create_request(12, link)), 0);
    EXPECT_FALSE(sessions->FindByPid(link, found)) << "named over a connection the link does not hold";
    ASSERT_EQ(client.Result(create_request(10, link)), 0);
    EXPECT_TRUE(sessions->FindByPid(link, found));
    EXPECT_EQ(found->StationId(), 10u);
    // The link stops its own session by its own process id, and is answered.
    EXPECT_EQ(client.Result(build_stop_session(SESSION_KEY_PROCESS, static_cast<uint32_t>(link))), 0);
    // The same request again finds nothing, which shows that the first one really took the session
    // away from this pid.
    EXPECT_EQ(client.Result(build_stop_session(SESSION_KEY_PROCESS, static_cast<uint32_t>(link))), kNetApiStopNoMatch);
}

TEST_F(CNetApiTest, ARegistrantThatNeverReadsIsDroppedAndDelaysNobody) {
    RawClient actor(Connect()), stalled(Connect()), listener(Connect());
    // With a small receive buffer and a client that never reads, the server's sends soon find no
    // room, and the 300 ms send time-out of the fixture strikes.
    int small = 4096;
    setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(stalled.Result(register_request(kNetApiSessionEventsKey)), 0);
    ASSERT_EQ(actor.Result(create_request(11)), 0);
    // The session gets display 40 because the state requests raised below name their session by
    // that number.
    ASSERT_EQ(actor.Result(*build_set_display_number(11, 40)), kNetApiDisplaySet);

    // Raises events from a thread of its own until the stalled registrant is gone. The bound of
    // 40000 makes a server that never drops it fail the test instead of hanging it.
    std::thread events([&] {
        RawClient raiser(Connect());
        for (int i = 0; i < 40000 && api_->RegistrationCount() > 0; ++i) raiser.Result(build_set_session_state(40, 1));
    });
    // These pings overlap with the flood of events, so a server that sent to registrants while
    // holding up other connections would be caught here.
    for (int i = 0; i < 20; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(listener.Result(build_ping()), kNetApiPingAnswer);
        // Held behind the stalled registrant, a ping would wait until it is cut off.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
        std::this_thread::sleep_for(20ms);
    }
    events.join();
    EXPECT_EQ(api_->RegistrationCount(), 0u) << "the stalled registrant is cut off";
    EXPECT_EQ(actor.Result(build_ping()), kNetApiPingAnswer);
}

TEST_F(CNetApiTest, AfterStopConnectingIsRefused) {
    RawClient client(Connect());
    ASSERT_EQ(client.Result(register_request(kNetApiSessionEventsKey)), 0);
    // Asked for while the server still runs, since the connection attempt after Stop() needs the
    // number.
    const uint16_t port = api_->Port();
    api_->Stop();
    EXPECT_EQ(api_->RegistrationCount(), 0u);
    EXPECT_TRUE(client.ClosedByServer());

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A refusal, unlike a time-out, shows that nothing listens on the port any more, including
    // duplicates of the listening socket held by accepting channels.
    EXPECT_EQ(errno, ECONNREFUSED);
    close(fd);
}

// Four connections, two of them for peers other than root.
class CNetApiCapacityTest : public CNetApiTest {
protected:
    void Tune(NetApiServerOptions& options) override {
        options.max_connections = 4;
        options.max_user_connections = 2;
    }
};

// The four places fill step by step. Two users take the users' part, and a third is refused
// although two places are free; two root peers take those, and a third is refused by the cap that
// binds everyone.
TEST_F(CNetApiCapacityTest, UsersNeverTakeTheSlotsKeptForRoot) {
    auto user_a = std::make_unique<RawClient>(Connect(kNobody));
    RawClient user_b(Connect(kNobody));
    // connect() succeeds as soon as the kernel queues a connection. Waiting for an answer on both
    // makes sure that they are counted before the next one arrives.
    for (RawClient* user : {user_a.get(), &user_b}) ASSERT_EQ(user->Result(build_ping()), kNetApiPingAnswer);
    RawClient user_over(Connect(kNobody));
    EXPECT_TRUE(user_over.ClosedByServer()) << "a user past the user share";

    RawClient root_a(Connect()), root_b(Connect());
    for (RawClient* root : {&root_a, &root_b}) {
        EXPECT_EQ(root->Result(create_request(root == &root_a ? 3 : 4)), 0) << "root's peers still change the list";
    }
    RawClient root_over(Connect());
    EXPECT_TRUE(root_over.ClosedByServer()) << "root past the whole cap";

    // A slot that frees is taken again, and the refusals hurt no one served.
    user_a.reset();
    // Three remain: `user_b` and the two root peers. Connecting before the server has noticed the
    // close would still meet a full users' part and be refused.
    ASSERT_TRUE(wait_until_count(*api_, 3));
    RawClient user_next(Connect(kNobody));
    EXPECT_EQ(user_next.Result(build_ping()), kNetApiPingAnswer);
    EXPECT_EQ(user_b.Result(build_ping()), kNetApiPingAnswer);
}

class CNetApiIdleTest : public CNetApiTest {
protected:
    // A named constant because the test derives its total time and the pace of the busy client
    // from it.
    static constexpr auto kIdle = 300ms;
    void Tune(NetApiServerOptions& options) override { options.idle_timeout = kIdle; }
};

// Four connections differ in one respect each. `idle` and `root` both ping once and fall silent,
// so only the uid separates them; `registered` is silent as well but has registered; `busy` keeps
// sending.
TEST_F(CNetApiIdleTest, OnlyAUsersUnregisteredIdleConnectionIsClosed) {
    RawClient idle(Connect(kNobody)), registered(Connect(kNobody)), busy(Connect(kNobody)), root(Connect());
    ASSERT_EQ(idle.Result(build_ping()), kNetApiPingAnswer) << "a request before idling counts for nothing";
    ASSERT_EQ(registered.Result(register_request(kNetApiSessionEventsKey)), 0);
    ASSERT_EQ(root.Result(build_ping()), kNetApiPingAnswer);

    // Well past the time-out, with requests from `busy` more often than it.
    const auto until = std::chrono::steady_clock::now() + 4 * kIdle;
    // `busy` sends about every 75 ms against a time-out of 300 ms, for 1200 ms in all. Each
    // request restarts its receive time-out, which therefore never runs out.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(busy.Result(build_ping()), kNetApiPingAnswer);
        std::this_thread::sleep_for(kIdle / 4);
    }
    EXPECT_TRUE(idle.ClosedByServer(20s));
    for (RawClient* kept : {&registered, &busy, &root}) EXPECT_EQ(kept->Result(build_ping()), kNetApiPingAnswer);
}

// Lines the server logs while a test runs.
class LogLines {
public:
    LogLines() {
        log_open("cnetapi-test", true, LOG_LEVEL_VERBOSE);
        log_set_sink(&LogLines::Add, this);
    }
    // A LogLines in a test body goes before TearDown() stops the server, so lines may still be
    // logged afterwards. The sink holds a bare pointer to this object and has to be unset here.
    ~LogLines() { log_set_sink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Returns copies, so that the caller can look at the lines while the server goes on logging.
    std::vector<std::string> With(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found;
    }

private:
    // Runs on whichever thread logs, while the test thread reads through With(); the mutex keeps
    // the two apart.
    static void Add(const char* line, void* self) {
        auto* lines = static_cast<LogLines*>(self);
        std::lock_guard lock(lines->mutex_);
        lines->lines_.emplace_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Two users with different uids, so that each has a share of its own; no accounts are needed for
// them.
constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;

// Eight places, six of them for users, two for each user; each kind of line
// about peers once in the test's time.
class CNetApiShareTest : public CNetApiTest {
protected:
    void Tune(NetApiServerOptions& options) override {
        options.max_connections = 8;
        options.max_user_connections = 6;
        options.max_connections_per_user = 2;
        options.peer_log_interval = std::chrono::hours(1);
    }
};

TEST_F(CNetApiShareTest, AUserPastHerShareLocksNoOtherUserOut) {
    auto alice_first = std::make_unique<RawClient>(Connect(kAlice));
    RawClient alice_second(Connect(kAlice));
    for (RawClient* alice : {alice_first.get(), &alice_second})
        ASSERT_EQ(alice->Result(build_ping()), kNetApiPingAnswer);
    std::vector<std::unique_ptr<RawClient>> past_share;
    // Alice holds two of the users' six places, so four are left. If only the users' part were
    // counted, four of these six attempts would fill it and Bob would find no place.
    for (int i = 0; i < 6; ++i) past_share.push_back(std::make_unique<RawClient>(Connect(kAlice)));
    for (const auto& alice : past_share) EXPECT_TRUE(alice->ClosedByServer(20s)) << "alice past her share";

    RawClient bob(Connect(kBob)), root(Connect());
    EXPECT_EQ(bob.Result(build_ping()), kNetApiPingAnswer) << "bob beside her full share";
    EXPECT_EQ(root.Result(create_request(3)), 0);

    // A place of hers that frees is hers again.
    alice_first.reset();
    // Three remain: her second connection, Bob's and root's. The refused ones never count,
    // although their client objects still exist.
    ASSERT_TRUE(wait_until_count(*api_, 3));
    RawClient alice_next(Connect(kAlice));
    EXPECT_EQ(alice_next.Result(build_ping()), kNetApiPingAnswer);
}

TEST_F(CNetApiShareTest, AFloodOfRefusalsIsOneLineOfEachKind) {
    // Has to exist before the first refusal, since each kind of line is written once and would not
    // come again.
    LogLines log;
    RawClient alice(Connect(kAlice)), alice_second(Connect(kAlice));
    for (int i = 0; i < 500; ++i) {
        // No session for station 7 is ever made, so the denial rests on who asks and not on what
        // is asked for.
        ASSERT_EQ(alice.Result(build_start_session(SESSION_KEY_STATION, 7)), kNetApiAccessDenied) << i;
    }
    for (int i = 0; i < 20; ++i) {
        RawClient refused(Connect(kAlice));
        EXPECT_TRUE(refused.ClosedByServer(20s)) << i;
    }
    const uint8_t garbage[] = {'x', 'y', 'Z', 'Q', 0, 0, 0, 0};
    for (int i = 0; i < 20; ++i) {
        // These connect as root because Alice's share is full: hers would be refused before the
        // server read a single frame.
        RawClient bad(Connect());
        ASSERT_TRUE(bad.SendBytes(garbage));
        EXPECT_TRUE(bad.ClosedByServer(20s)) << i;
    }
    EXPECT_EQ(alice.Result(build_ping()), kNetApiPingAnswer);

    // 500 denied requests, 20 refused connections and 20 bad frames leave one line of each kind.
    // Since each kind is throttled by itself, the first flood doesn't swallow the lines of the
    // other two.
    const auto refused_requests = log.With("refused: not root");
    ASSERT_EQ(refused_requests.size(), 1u);
    EXPECT_NE(refused_requests[0].find("from user 1001"), std::string::npos) << refused_requests[0];
    const auto refused_share = log.With("holds its share of 2 connections, one more refused");
    ASSERT_EQ(refused_share.size(), 1u);
    EXPECT_NE(refused_share[0].find("user 1001"), std::string::npos) << refused_share[0];
    EXPECT_EQ(log.With("Local request connection from user 0 closed").size(), 1u);
}

// Commands that read, ping or handle registrations are open to peers on other hosts, and those
// that change a session are not. The rule depends on the command alone, so no server is needed,
// and a failure names the command by its number.
TEST(NetApiPeers, OnlyReadCommandsFromOtherHosts) {
    for (uint32_t command : {NETAPI_GET_SESSION_RECORDS, NETAPI_GET_SESSION_INFO, NETAPI_GET_SESSION_PROGRAM,
                             NETAPI_PING, NETAPI_REGISTER, NETAPI_UNREGISTER}) {
        EXPECT_TRUE(netapi_remote_command_allowed(command)) << command;
    }
    for (uint32_t command : {NETAPI_CREATE_SESSION, NETAPI_START_SESSION, NETAPI_STOP_SESSION, NETAPI_SET_DISPLAY,
                             NETAPI_SET_SESSION_STATE, NETAPI_SET_SESSION_PROGRAM}) {
        EXPECT_FALSE(netapi_remote_command_allowed(command)) << command;
    }
}

}  // namespace
