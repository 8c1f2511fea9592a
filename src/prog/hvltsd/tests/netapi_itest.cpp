// The local request server of the real hvltsd in a private
// sandbox, driven by raw-socket clients and by CliTcp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "daemon_start.h"
#include "netapi/client/cli_tcp.h"
#include "netapi/message.h"
#include "raw_client.h"
#include "records/device_record.h"
#include "records/identity.h"

using namespace hvtest;

namespace {

// The send time-out that these tests expect of the daemon. Half of it, 1 s, is the mark past which
// a state change counts as held up, and the whole is the bound that the slowest ping must stay
// under.
constexpr auto kSendTimeout = 2s;

std::vector<uint8_t> device_bytes(uint32_t station_id, uint16_t type = DEVICE_TYPE_NETWORK, const char* node = "") {
    DeviceRecord record = make_device_record();
    record.device_type = type;
    // At most one byte less than the field is copied, so a long path is cut and the last byte
    // stays as make_device_record() left it.
    std::strncpy(record.node_path, node, sizeof record.node_path - 1);
    record.station_id = station_id;
    record.model_code = 3000;  // a newer device: no identity query
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
    const auto bytes = record_bytes(record);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> create_request(uint32_t station_id) {
    return *build_create_session(0, 0, 1, 0, device_bytes(station_id));
}

std::vector<uint8_t> program_request(uint32_t station_id, const char* program) {
    // The length counts the closing NUL: "/usr/bin/xterm" has 14 characters and goes out as 15
    // bytes, just as `sizeof program` gives it in the CliTcp test.
    return *build_set_session_program(station_id,
                                      std::span(reinterpret_cast<const uint8_t*>(program), std::strlen(program) + 1));
}

// The sessions in the list, as (station id, display number).
std::vector<std::pair<uint32_t, int32_t>> listed_sessions(RawClient& client) {
    std::vector<std::pair<uint32_t, int32_t>> listed;
    // A failed request gives the same empty result as an empty list. The callers compare with
    // lists that hold a session, so a failure shows up in their equality checks.
    if (client.Result(build_get_session_records(0, 100000)) != 0) return listed;
    // A view into the client's last message, not a copy: finish with it before the next request on
    // this client. The records start behind both the reply header and the list's own header.
    const std::span data = std::span(client.Last()).subspan(kNetApiReplySize + kSessionListHeaderSize);
    // The sum in the condition keeps a cut-off record at the end from being read; such a rest is
    // left out of the result.
    for (size_t at = 0; at + kSessionRecordSize <= data.size(); at += kSessionRecordSize) {
        auto session = record_from_bytes<SessionRecord>(data.subspan(at, kSessionRecordSize));
        listed.emplace_back(session->station_id, session->display_number);
    }
    return listed;
}

// Counts the entries, which says nothing about the highest number in use. `pid` must be the id as
// the test's own /proc shows it, and the process must be alive, or opening the directory throws.
size_t open_descriptors(pid_t pid) {
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Only the soft limit: the sandbox may keep the hard one from being raised again.
bool set_soft_descriptor_limit(pid_t pid, rlim_t soft) {
    rlimit value{};
    // The present limits are read first, because prlimit() sets both at once and the hard one has
    // to be written back as it was.
    if (prlimit(pid, RLIMIT_NOFILE, nullptr, &value) != 0) return false;
    value.rlim_cur = soft;
    return prlimit(pid, RLIMIT_NOFILE, &value, nullptr) == 0;
}

bool readable(const RawClient& client) {
    pollfd waiting{client.Fd(), POLLIN, 0};
    // A zero time-out makes this a glance, not a wait. Poll also returns above zero for a hang-up
    // or an error, so a closed connection counts as readable too.
    return poll(&waiting, 1, 0) > 0;
}

// Gives each test its own sandbox and freshly started daemon, so session lists start empty and no
// test sees another's connections. SetUp ends only when the daemon is up and its request port
// listens, which lets the tests connect without retrying.
class NetApiServer : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon_.Stderr();
        ASSERT_TRUE(tcp_listening(box_, kRequestPort)) << daemon_.Stderr();
    }

    std::unique_ptr<RawClient> Connect() {
        auto client = std::make_unique<RawClient>(box_.ConnectTcp(kNetApiPort));
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        // The caller gets the client even when the connection failed, and its first request then
        // shows it.
        EXPECT_TRUE(client->Connected());
        return client;
    }

    // Declared before the daemon so that it is destroyed after it: the process goes first, then
    // the sandbox it runs in.
    Sandbox box_;
    Process daemon_;
};

TEST_F(NetApiServer, PingGetsExactlyTheBareReply) {
    auto client = Connect();
    ASSERT_TRUE(client->Request(build_ping()));
    auto message = client->Read();
    ASSERT_TRUE(message);
    const std::vector<uint8_t> expected = {0x5A, 0x43, 0x99, 0x36, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x20,
                                           0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                           77,   0,    0,    0,    0,    0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Compares the message as a whole, so an extra byte, a missing one or a changed header field
    // fails here even where Result() would still read the right answer.
    EXPECT_EQ(*message, expected);
}

// One request and who may make it. `changes` selects what the peer must get; root's run expects no
// refusal for either kind.
struct PeerCase {
    const char* name;
    std::vector<uint8_t> request;
    bool changes;  // changing commands are root's; the rest are anyone's
};

// `peer` is served the read commands and answered 5 for every changing one,
// which leave root's session 7 on display 30 as it is; root's runs of the
// same requests then change it.
void expect_only_reads_served(RawClient& peer, RawClient& root) {
    // In order, so that root's run of the same requests succeeds each time.
    const PeerCase cases[] = {
        {"list", build_get_session_records(0, 100000), false},
        {"information", build_get_session_info(30, 4096), false},
        {"program", build_get_session_program(30, 4096), false},
        {"ping", build_ping(), false},
        {"create", create_request(8), true},
        {"create a USB box on /dev/null",
         *build_create_session(0, 0, 1, 0, device_bytes(9, DEVICE_TYPE_USB_BOX, "/dev/null")), true},
        {"set the program", program_request(7, "/usr/bin/xterm"), true},
        {"set the display", *build_set_display_number(7, 31), true},
        {"set the state", build_set_session_state(31, 1), true},
        {"start", build_start_session(SESSION_KEY_STATION, 7), true},
        {"stop", build_stop_session(SESSION_KEY_STATION, 7), true},
        {"register", register_request(kNetApiSessionEventsKey), false},  // last: events follow
    };
    for (const PeerCase& c : cases) {
        const std::optional<int32_t> result = peer.Result(c.request);
        ASSERT_TRUE(result) << c.name;
        if (c.changes) {
            EXPECT_EQ(*result, kNetApiAccessDenied) << c.name;
        } else {
            // Only a refusal counts as a failure for the reads; their other result codes are not
            // looked at.
            EXPECT_NE(*result, kNetApiAccessDenied) << c.name;
        }
    }
    const std::vector<std::pair<uint32_t, int32_t>> untouched = {{7u, 30}};
    // Callers must have set up station 7 on display 30 and nothing else. A create for station 8
    // that got through would add an entry, and a display change would turn the 30 into 31.
    EXPECT_EQ(listed_sessions(root), untouched);

    // The same requests again prove that the peer was turned away for who it is, not for what it
    // sent. The order matters: the state request names display 31, which session 7 has only after
    // the step before it.
    for (const PeerCase& c : cases) {
        const std::optional<int32_t> result = root.Result(c.request);
        ASSERT_TRUE(result) << c.name;
        EXPECT_NE(*result, kNetApiAccessDenied) << c.name;
    }
    // Root's run has stopped session 7 and created one for station 8, so the list can't be the old
    // one.
    EXPECT_NE(listed_sessions(root), untouched);
}

TEST_F(NetApiServer, OnlyRootsPeersChangeTheSessionList) {
    auto root = Connect();
    ASSERT_EQ(root->Result(create_request(7)), 0);
    ASSERT_EQ(root->Result(*build_set_display_number(7, 30)), kNetApiDisplaySet);
    // This peer comes from the same host as root and differs only in its user id; the remote test
    // below varies the host instead.
    RawClient user(connect_tcp_as(box_, 65534, kNetApiPort));
    ASSERT_TRUE(user.Connected());
    expect_only_reads_served(user, *root);
}

// A TCP connection to address:port made inside the network namespace that
// `ns_path` names; -1 when none could be made within a few seconds.
int connect_from_namespace(const std::string& ns_path, const char* address, uint16_t port) {
    int connected = -1;
    // setns() moves only the calling thread, so a thread of its own enters the namespace and the
    // test's other sockets stay where they are. The socket keeps working after the thread ends, as
    // it belongs to the namespace it was made in.
    std::thread worker([&] {
        const int ns = open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, address, &server.sin_addr);
        // The veth link may still be coming up.
        wait_until(
            [&] {
                // Each attempt gets a new socket and closes it on failure. The one that connects
                // stays open and is handed to the caller.
                const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
                    connected = fd;
                    return true;
                }
                if (fd >= 0) close(fd);
                return false;
            },
            10s);
    });
    worker.join();
    // Reading this without a lock is correct because the thread was joined first. It is still -1
    // when the namespace could not be entered or no attempt connected in time.
    return connected;
}

// A peer on another host: a network namespace of the test's own, joined to
// the daemon's by a veth pair, with link-local addresses that reach nowhere
// else. Even as root there, it only reads.
TEST(NetApiRemotePeer, AnotherHostReadsAndIsAnsweredFiveForEveryChange) {
    constexpr const char* kServerAddress = "169.254.76.1";
    constexpr const char* kPeerAddress = "169.254.76.2";
    Sandbox box;
    // With `set -e` the first failing step ends the script, so the one exit status checked below
    // covers them all. One end of the pair stays in the daemon's namespace and the other is
    // created directly in the peer's; a /30 has just the two host addresses used here.
    const std::string setup = std::string("set -e\n") +
                              "ip netns add peer\n"
                              "ip link add hvserver type veth peer name hvpeer netns peer\n"
                              "ip addr add " +
                              kServerAddress +
                              "/30 dev hvserver\n"
                              "ip link set hvserver up\n"
                              "ip -n peer addr add " +
                              kPeerAddress +
                              "/30 dev hvpeer\n"
                              "ip -n peer link set hvpeer up\n";
    Process network = box.Run({"sh", "-c", setup});
    ASSERT_EQ(network.Wait(0ms), 0) << network.Stderr();
    // Must be in place before the daemon starts. The wildcard address includes the veth end, which
    // the remote peer connects to.
    ASSERT_TRUE(box.WriteFile("/etc/halvermoot/korrel.conf", "[netapi]\nListenAddress=0.0.0.0\n"));

    Process daemon = spawn_hvltsd(box);
    ASSERT_TRUE(wait_for_hvltsd(box)) << daemon.Stderr();
    RawClient root(box.ConnectTcp(kNetApiPort));
    ASSERT_EQ(root.Result(create_request(7)), 0);
    ASSERT_EQ(root.Result(*build_set_display_number(7, 30)), kNetApiDisplaySet);
    RawClient remote(connect_from_namespace(box.Path("/run/netns/peer"), kServerAddress, kNetApiPort));
    ASSERT_TRUE(remote.Connected());

    expect_only_reads_served(remote, root);
    const std::vector<SyslogRecord> log = box.Log();
    // The reason in the line tells the cases apart: this peer is refused for its host, where a
    // local user is refused for not being root.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const SyslogRecord& r) {
        return r.message.find(std::string("from ") + kPeerAddress + " refused: not from this host") !=
               std::string::npos;
    }));
}

// The daemon with `settings` as its korrel.conf.
class NetApiSettingsTest : public ::testing::Test {
protected:
    // Call it once and before connecting: unlike NetApiServer, this fixture has no daemon until
    // the settings are written.
    void Start(const std::string& settings) {
        ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/korrel.conf", settings));
        daemon_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << daemon_.Stderr();
    }

    bool Logged(const std::string& text) {
        // Waits for the line instead of looking once, since it may reach the log after the client
        // has already seen its effect.
        return box_.WaitForLog([&](const SyslogRecord& r) { return r.message.find(text) != std::string::npos; }, 20s);
    }

    Sandbox box_;
    Process daemon_;
};

TEST_F(NetApiSettingsTest, IdleUsersPastTheirShareLockNeitherRootNorALinkOut) {
    // Ten minutes, so that the idle time-out closes none of these connections during the test and
    // frees no place.
    Start("[netapi]\nIdleTimeout=600\n");
    // Every user connection the share holds, and more, all idle: five users,
    // none past a user's own share.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (size_t i = 0; i < 70; ++i) {
        // Users 65530 to 65534 get 14 connections each, below the 16 one user may hold. With 64
        // places for all of them, the first one too many is i = 64, and 64 % 5 = 4 makes it user
        // 65534, the one named in the log line below.
        const uid_t user = static_cast<uid_t>(65530 + i % 5);
        idle.push_back(std::make_unique<RawClient>(connect_tcp_as(box_, user, kNetApiPort)));
        // Holds for the refused ones too: the kernel completes the connection before the daemon
        // decides to close it.
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    EXPECT_TRUE(Logged("connections of peers other than root in use, one from user 65534 refused"));
    EXPECT_TRUE(idle.back()->ClosedByServer(20s));

    // A link holds its connection for its session's life.
    RawClient link(box_.ConnectTcp(kNetApiPort));
    ASSERT_EQ(link.Result(create_request(12), 20s), 0);
    RawClient root(box_.ConnectTcp(kNetApiPort));
    // Display 0 is what the list shows for a session whose display has not been set yet.
    const std::vector<std::pair<uint32_t, int32_t>> created = {{12u, 0}};
    EXPECT_EQ(listed_sessions(root), created);
}

TEST_F(NetApiSettingsTest, AnIdleUserIsClosedAfterTheSetTimeOutARegisteredOneStays) {
    Start("[netapi]\nIdleTimeout=1\n");
    // Both connections belong to the same user, so registering is the only difference between the
    // one closed and the one kept.
    RawClient idle(connect_tcp_as(box_, 65534, kNetApiPort)), registered(connect_tcp_as(box_, 65534, kNetApiPort));
    RawClient root(box_.ConnectTcp(kNetApiPort));
    ASSERT_EQ(registered.Result(register_request(kNetApiSessionEventsKey)), 0);

    EXPECT_TRUE(idle.ClosedByServer(20s));
    EXPECT_TRUE(Logged("Local request connection from user 65534 closed: idle for 1000 ms without registering"));
    std::this_thread::sleep_for(2s);  // twice the time-out more
    EXPECT_EQ(registered.Result(build_ping()), kNetApiPingAnswer);
    // Root's connection never registered and was silent as long as the others, which shows that
    // the idle time-out spares root.
    EXPECT_EQ(root.Result(build_ping()), kNetApiPingAnswer);
}

TEST(NetApiStartup, ACreateTheMomentThePortListensIsServed) {
    Sandbox box;
    Process daemon = spawn_hvltsd(box);
    // Waits for the port alone and not for wait_for_hvltsd(), so that the request can arrive while
    // the daemon is still starting.
    ASSERT_TRUE(wait_until([&] { return tcp_listening(box, kRequestPort); }, 15s)) << daemon.Stderr();
    RawClient client(box.ConnectTcp(kNetApiPort));
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Result(create_request(21)), 0);
    const std::vector<std::pair<uint32_t, int32_t>> created = {{21u, 0}};
    EXPECT_EQ(listed_sessions(client), created);
}

TEST_F(NetApiServer, ASessionsLifeReachesARegisteredConnection) {
    auto actor = Connect();
    auto watcher = Connect();
    // An unknown key is refused but the connection stays usable; the actor goes on with it,
    // unregistered.
    EXPECT_EQ(actor->Result(register_request(4210)), kNetApiInvalidParameter);
    ASSERT_EQ(watcher->Result(register_request(kNetApiSessionEventsKey)), 0);
    // The registration's reply carries the id that this connection's notifications are checked
    // against. Take it now, before Last() shows a later message.
    const uint32_t id = decode_reply(watcher->Last())->value;

    EXPECT_EQ(actor->Result(create_request(7)), 0);
    EXPECT_EQ(actor->Result(build_start_session(SESSION_KEY_STATION, 7)), 0);
    EXPECT_EQ(actor->Result(build_stop_session(SESSION_KEY_STATION, 7)), 0);

    // Three requests, four notifications: the count read must match, or the comparison fails on a
    // missing one.
    EXPECT_EQ(read_notifications(*watcher, 4), session_life(id, 7));
}

TEST_F(NetApiServer, AMalformedFrameClosesOnlyItsOwnConnection) {
    auto bad = Connect();
    auto good = Connect();
    const uint8_t frame[] = {'Z', 'C', 0x19, 0x36, 4, 0, 0, 0};  // size below the header's own
    ASSERT_TRUE(bad->SendBytes(frame));
    EXPECT_TRUE(bad->ClosedByServer());
    EXPECT_EQ(good->Result(build_ping()), kNetApiPingAnswer);
}

TEST_F(NetApiServer, ARegistrantThatNeverReadsDoesNotDelayPing) {
    auto stalled = Connect();
    // A small receive buffer that nobody empties fills after fewer notifications, which keeps the
    // number of state changes needed low.
    int small = 2048;
    setsockopt(stalled->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(stalled->Result(register_request(kNetApiSessionEventsKey)), 0);
    auto actor = Connect();
    ASSERT_EQ(actor->Result(create_request(9)), 0);
    ASSERT_EQ(actor->Result(*build_set_display_number(9, 30)), kNetApiDisplaySet);

    // Each state change is announced to the registrant until its socket is
    // full; the raiser then waits out the send time-out once.
    std::atomic<bool> blocked{false};
    std::thread raiser([&] {
        for (int i = 0; i < 40000 && !blocked; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            // The wait for the reply is longer than the send time-out, so the held-up request
            // still returns and its duration can be measured. Ordinary replies stay far below the
            // 1 s mark.
            actor->Result(build_set_session_state(30, 1), 10s);
            blocked = std::chrono::steady_clock::now() - begin > kSendTimeout / 2;
        }
    });
    // Needs its own connection, because the actor's is busy with the request that gets held up.
    auto pinger = Connect();
    std::chrono::nanoseconds slowest{0};
    while (!blocked) {
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(pinger->Result(build_ping()), kNetApiPingAnswer);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - begin);
        std::this_thread::sleep_for(10ms);
    }
    // The raiser uses `actor`, so it has to be finished before this thread sends on that
    // connection again.
    raiser.join();
    EXPECT_LT(slowest, kSendTimeout);
    EXPECT_TRUE(blocked) << "the registrant's socket never filled";
    // The raiser goes on once the registrant is cut off.
    EXPECT_EQ(actor->Result(build_set_session_state(30, 1)), kNetApiStateAnswer);
}

TEST_F(NetApiServer, OutOfDescriptorsTheServerLogsWaitsAndServesWhenTheyAreBack) {
    // The id outside the sandbox, which is the one that prlimit() and /proc take here.
    const pid_t pid = daemon_.HostPid();
    rlimit usual{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    // 24 is EMFILE on Linux, too many open files. Either line will do, as the shortage may show at
    // accept() or before it.
    const auto out_of_descriptors = [](const SyslogRecord& r) {
        return r.message.find("Local request server: accept() returned -1 (24)") != std::string::npos ||
               r.message.find("Local request server: no descriptor for the next connection (error 24)") !=
                   std::string::npos;
    };
    // No number below the count of open descriptors is free unless one
    // above it is open: a few connections use up such gaps.
    ASSERT_TRUE(set_soft_descriptor_limit(pid, open_descriptors(pid)));
    std::vector<std::unique_ptr<RawClient>> clients;  // each holds a descriptor of the daemon
    bool logged = false;
    while (!logged && clients.size() < 20) {
        auto& client = clients.emplace_back(Connect());
        ASSERT_TRUE(client->Request(build_ping()));
        ASSERT_TRUE(wait_until(
            [&] {
                const std::vector<SyslogRecord> log = box_.Log();
                logged = std::any_of(log.begin(), log.end(), out_of_descriptors);
                // Each round ends with one of two outcomes: the new client has its answer, or the
                // shortage is in the log. Only the second ends the loop early.
                return logged || readable(*client);
            },
            20s));
    }
    ASSERT_TRUE(set_soft_descriptor_limit(pid, usual.rlim_cur));
    ASSERT_TRUE(logged) << "every connection was served";

    // The client that met the shortage. Its connection and its ping already wait in the kernel, so
    // the reply must come without sending anything again.
    auto& waiting = clients.back();
    auto reply = waiting->ReadReply(20s);
    ASSERT_TRUE(reply) << "the waiting client was never served";
    EXPECT_EQ(reply->result, kNetApiPingAnswer);
    EXPECT_EQ(Connect()->Result(build_ping(), 20s), kNetApiPingAnswer);
}

TEST_F(NetApiServer, AfterTheDaemonEndsConnectingIsRefused) {
    auto client = Connect();
    daemon_.Signal(SIGTERM);
    // An end by signal is reported the way a shell does it: 128 + 15 = 143 for SIGTERM.
    ASSERT_EQ(daemon_.Wait(5s), 128 + SIGTERM);
    EXPECT_TRUE(client->ClosedByServer());
    EXPECT_EQ(box_.ConnectTcp(kNetApiPort), -1);
}

TEST_F(NetApiServer, CliTcpDrivesASessionThroughItsLife) {
    CliTcp client(5s);
    in_sandbox_network(box_, [&] { ASSERT_TRUE(client.Connect("127.0.0.1", kNetApiPort)); });
    // Checked again out here, because a failed ASSERT inside the lambda leaves only the lambda and
    // not the test.
    ASSERT_TRUE(client.IsConnected());

    const std::vector<uint8_t> record = device_bytes(44);
    EXPECT_EQ(client.CreateSession(0, 0, 1, 0, record.data(), static_cast<uint32_t>(record.size())), 0);
    const char program[] = "/usr/bin/xterm";
    EXPECT_EQ(client.SetSessionProgram(44, program, sizeof program), 0);
    EXPECT_EQ(client.StartSession(SESSION_KEY_STATION, 44), 0);
    EXPECT_EQ(client.SetDisplayNumber(44, 12), kNetApiDisplaySet);

    // Room for the longest list the server can hold, so the length that comes back reflects the
    // sessions and not the buffer.
    std::vector<uint8_t> list(session_list_size(kSessionNumberLast));
    uint32_t length = 0;
    ASSERT_EQ(client.GetSessionRecords(0, list.data(), static_cast<uint32_t>(list.size()), &length), 0);
    ASSERT_EQ(length, session_list_size(1));
    auto session =
        record_from_bytes<SessionRecord>(std::span(list).subspan(kSessionListHeaderSize, kSessionRecordSize));
    EXPECT_EQ(session->state, SESSION_STARTED);
    EXPECT_EQ(session->station_id, 44u);
    EXPECT_EQ(session->display_number, 12);
    EXPECT_STREQ(session->display_text, ":12");

    SessionProgramRecord stored{};
    // The program is asked for by display number, 12, although it was stored by station, 44; this
    // works only after SetDisplayNumber() has joined the two.
    ASSERT_EQ(client.GetSessionProgram(12, &stored, sizeof stored), 0);
    EXPECT_STREQ(stored.program, program);
    EXPECT_EQ(stored.station_id, 44u);

    EXPECT_EQ(client.StopSession(SESSION_KEY_STATION, 44), 0);
    ASSERT_EQ(client.GetSessionRecords(0, list.data(), static_cast<uint32_t>(list.size()), &length), 0);
    EXPECT_EQ(length, session_list_size(0));
    // The first stop removed the session, so the same key now matches nothing and gets a result of
    // its own instead of 0.
    EXPECT_EQ(client.StopSession(SESSION_KEY_STATION, 44), kNetApiStopNoMatch);
}

}  // namespace
