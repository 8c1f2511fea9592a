// CliTcp against a scripted server on 127.0.0.1.
#include "netapi/client/cli_tcp.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "fake_netapi_server.h"
#include "netapi/message.h"
#include "netapi/reply.h"
#include "netapi/request_builder.h"
#include "records/session_record.h"

using namespace std::chrono_literals;

namespace {

// Runs a real client over a socket against a peer whose behaviour each test scripts as a lambda
// given to Serve before the client connects. Tests compare the result codes, the last error and
// the connection state with what the script sent. Where a script collects something in a local
// variable, the test closes the client, so that the script's Read comes back empty, and calls Join
// before looking at it. Time-outs are provoked with the short wait below, as the default would
// cost 20 seconds each.
constexpr auto kShortWait = 200ms;

// The kernel's thread id, which is what the client stamps. It has to be called on the thread that
// makes the request, or the comparison fails.
uint32_t this_thread_id() { return static_cast<uint32_t>(gettid()); }

// Works on its own copy, so the expected bytes in the table stay unstamped.
Bytes stamped(Bytes request, uint32_t sequence) {
    stamp_request(request, this_thread_id(), sequence);
    return request;
}

// A request that cannot be decoded is recorded as a failure, and the script goes on with a default
// one instead of reading an empty optional.
NetApiRequest decoded(const Bytes& request) {
    std::optional<NetApiRequest> result = decode_request(request);
    EXPECT_TRUE(result);
    return result.value_or(NetApiRequest{});
}

// The server is a fixture member and so outlives the locals of a test body. A script that writes
// to such locals must be joined before they go out of scope.
class CliTcpTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, not the calling test.
    void Connect(CliTcp& client) { ASSERT_TRUE(client.Connect("127.0.0.1", server_.Port())) << client.LastError(); }

    FakeNetApiServer server_;
};

// ---- every operation sends its builder's bytes and takes its own reply ----

struct Operation {
    const char* name;
    // Gets the client as an argument, so the table can be built before any client exists.
    std::function<int32_t(CliTcp&)> call;
    Bytes expected;  // as built, before stamping
};

// The locals are static because the lambdas use them without capture after this function has
// returned. The arguments in each call and in its builder must agree, capacities included.
std::vector<Operation> every_operation() {
    static const uint8_t record[] = {1, 2, 3, 4, 5};
    // sizeof counts the terminating zero: 14 bytes are sent for 13 characters, and the expected
    // request is built from the same 14.
    static const char program[] = "/home/u/start";
    // Must hold at least the largest capacity passed below, which is 1000.
    static uint8_t sink[1024];
    static uint32_t length = 0;
    return {
        {"CreateSession", [](CliTcp& c) { return c.CreateSession(0, 1, 0, 0x0100007f, record, sizeof record); },
         *build_create_session(0, 1, 0, 0x0100007f, record)},
        {"SetSessionProgram", [](CliTcp& c) { return c.SetSessionProgram(0x21, program, sizeof program); },
         *build_set_session_program(0x21, std::span(reinterpret_cast<const uint8_t*>(program), sizeof program))},
        {"StartSession", [](CliTcp& c) { return c.StartSession(1, 0x21); }, build_start_session(1, 0x21)},
        {"StopSession", [](CliTcp& c) { return c.StopSession(4, 4321); }, build_stop_session(4, 4321)},
        {"SetDisplayNumber", [](CliTcp& c) { return c.SetDisplayNumber(0x21, 105); },
         *build_set_display_number(0x21, 105)},
        {"SetSessionState", [](CliTcp& c) { return c.SetSessionState(105, 1); }, build_set_session_state(105, 1)},
        {"Ping", [](CliTcp& c) { return c.Ping(); }, build_ping()},
        {"GetSessionRecords", [](CliTcp& c) { return c.GetSessionRecords(0, sink, 1000, &length); },
         build_get_session_records(0, 1000)},
        {"GetSessionInfo", [](CliTcp& c) { return c.GetSessionInfo(105, sink, 136); },
         build_get_session_info(105, 136)},
        {"GetSessionProgram", [](CliTcp& c) { return c.GetSessionProgram(105, sink, 648); },
         build_get_session_program(105, 648)},
        {"SendDeprecated", [](CliTcp& c) { return c.SendDeprecated(105, sink, 16); }, build_deprecated(105, 16)},
        {"SendCommand8194", [](CliTcp& c) { return c.SendCommand8194(7, 8); }, build_command_8194(7, 8)},
        {"SendCommand8194Ex", [](CliTcp& c) { return c.SendCommand8194Ex(7, 8, 9, 10); },
         build_command_8194_ex(7, 8, 9, 10)},
        {"SendCommand8199", [](CliTcp& c) { return c.SendCommand8199(7, 9, record, sizeof record); },
         *build_command_8199(7, 9, record)},
        {"SendCommand8202", [](CliTcp& c) { return c.SendCommand8202(7, 8, 9, sink, 32, &length); },
         build_command_8202(7, 8, 9, 32)},
        {"SendCommand8204", [](CliTcp& c) { return c.SendCommand8204(7, 8); }, build_command_8204(7, 8)},
        {"SendCommand8208", [](CliTcp& c) { return c.SendCommand8208(7, 8); }, build_command_8208(7, 8)},
        {"SendCommand8209", [](CliTcp& c) { return c.SendCommand8209(record, sizeof record); },
         *build_command_8209(record)},
        {"SendCommand8210", [](CliTcp& c) { return c.SendCommand8210(record, sizeof record); },
         *build_command_8210(record)},
    };
}

TEST_F(CliTcpTest, EveryOperationSendsItsRequestAndTakesItsOwnReply) {
    const std::vector<Operation> operations = every_operation();
    std::vector<Bytes> received;
    server_.Serve([&](FakePeer& peer) {
        // The counter runs in step with the client's calls, so each operation gets a result of its
        // own: 1000 for the first, 1001 for the second. A reply taken by the wrong operation would
        // show.
        for (int32_t i = 0; auto request = peer.Read(); ++i) {
            received.push_back(*request);
            peer.Reply(*request, 1000 + i);
        }
    });
    CliTcp client;
    Connect(client);
    for (size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i].call(client), static_cast<int32_t>(1000 + i)) << operations[i].name;
        // A result code of the server becomes the last error too, not just the client's own codes.
        EXPECT_EQ(client.LastError(), static_cast<int32_t>(1000 + i)) << operations[i].name;
    }
    // Ends the script's loop. Without it Join would wait for a Read that never returns.
    client.Close();
    server_.Join();
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same count.
    ASSERT_EQ(received.size(), operations.size());
    for (size_t i = 0; i < operations.size(); ++i) {
        // The thread id is the calling thread's, the sequence counts from 0.
        EXPECT_EQ(received[i], stamped(operations[i].expected, static_cast<uint32_t>(i))) << operations[i].name;
    }
}

TEST_F(CliTcpTest, RepliesOfOthersAndNotificationsAreSkipped) {
    // The payload starts like a message header, with 'Z', 'C' and 0x36 at byte 3. It must be taken
    // by length and not searched for a new message.
    const std::array<uint8_t, 6> data = {'Z', 'C', 0x19, 0x36, 0, 9};
    server_.Serve([&](FakePeer& peer) {
        auto request = peer.Read();
        const NetApiRequest first = decoded(*request);
        peer.Send(std::array<uint8_t, 3>{0, 'x', 0xFF});  // dropped before the 'Z'
        peer.Notify();
        // Right thread with the wrong sequence number, then the wrong thread with the right
        // number: both fields must match. With the notification, the true reply is the fourth
        // message, within the limit of five.
        peer.ReplyAs(first.thread_id, first.sequence + 1, 90);
        peer.ReplyAs(first.thread_id + 1, first.sequence, 91);
        peer.Reply(*request, 7, 9, data);
        request = peer.Read();
        peer.Reply(*request, 8);
    });
    CliTcp client;
    Connect(client);
    std::array<uint8_t, 16> buffer{};
    uint32_t value = 0, length = 0;
    // A named variable, because Transact writes its stamp into the caller's bytes.
    Bytes ping = build_ping();
    EXPECT_EQ(client.Transact(ping, &value, buffer.data(), buffer.size(), &length), 7);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(0, memcmp(buffer.data(), data.data(), data.size()));
    // Gets 8 only if the first transaction consumed exactly its own reply.
    EXPECT_EQ(client.Ping(), 8);
}

TEST_F(CliTcpTest, ThreadsSharingOneClientEachGetTheirOwnReply) {
    constexpr int kThreads = 4, kEach = 20;
    server_.Serve([&](FakePeer& peer) {
        // Answers with the requester's thread id as the result.
        while (auto request = peer.Read()) peer.Reply(*request, static_cast<int32_t>(decoded(*request).thread_id));
    });
    CliTcp client;
    Connect(client);
    // Atomic because all four threads may count at once.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // The id is taken inside the thread, so a reply handed to another thread differs
                // from it.
                if (client.Ping() != static_cast<int32_t>(this_thread_id())) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// ---- the client's own error codes ----

struct Failure {
    const char* name;
    // Runs once the first request has been read.
    std::function<void(FakePeer&, const Bytes& request)> answer;
    int32_t expected;
    // True where the failure leaves the stream at a message boundary, so that the next reply can
    // still be read.
    bool connection_survives;
};

// Builds only the eight header bytes. The size goes to offset 4 in the machine's own byte order;
// nothing checks it, so impossible sizes can be sent.
Bytes header(uint8_t z, uint8_t c, uint8_t kind, uint8_t mark, uint32_t size) {
    Bytes bytes = {z, c, kind, mark, 0, 0, 0, 0};
    memcpy(bytes.data() + 4, &size, sizeof size);
    return bytes;
}

// A failure between two messages keeps the connection. One inside a message or on a malformed
// header closes it, because the start of the next message is no longer known.
TEST_F(CliTcpTest, FailuresGiveTheirCodesAndAnOutOfStepStreamIsClosed) {
    const std::vector<Failure> failures = {
        {"silence", [](FakePeer&, const Bytes&) {}, kCliTcpTimedOut, true},
        {"five notifications",
         [](FakePeer& peer, const Bytes&) {
             // Exactly uses up the messages allowed for one reply. The code is kCliTcpNotConnected
             // although the connection stays open, as these were whole messages.
             for (int i = 0; i < kCliTcpMessagesPerReply; ++i) peer.Notify();
         },
         kCliTcpNotConnected, true},
        {"half a reply",
         [](FakePeer& peer, const Bytes& request) {
             const Bytes reply = reply_bytes(decoded(request), 0, 0, {});
             // The code is the same as for silence, but here the socket is closed: the missing
             // rest would otherwise be read as the start of the next message.
             peer.Send(std::span(reply).first(20));
         },
         kCliTcpTimedOut, false},
        {"peer closes", [](FakePeer& peer, const Bytes&) { peer.Close(); }, kCliTcpPeerClosed, false},
        {"peer closes inside a reply",
         [](FakePeer& peer, const Bytes&) {
             // Announces a size of 100, but only eight bytes arrive before the end of the stream.
             peer.Send(header('Z', 'C', 0x99, 0x36, 100));
             peer.Close();
         },
         kCliTcpPeerClosed, false},
        {"Z without C", [](FakePeer& peer, const Bytes&) { peer.Send(header('Z', 'Q', 0x99, 0x36, 52)); },
         kCliTcpMissingC, false},
        {"size below 8", [](FakePeer& peer, const Bytes&) { peer.Send(header('Z', 'C', 0x99, 0x36, 7)); },
         kCliTcpSizeTooSmall, false},
        {"wrong kind word", [](FakePeer& peer, const Bytes&) { peer.Send(header('Z', 'C', 0x99, 0x37, 52)); },
         kCliTcpWrongKind, false},
        {"size above the limit",
         [](FakePeer& peer, const Bytes&) { peer.Send(header('Z', 'C', 0x99, 0x36, kNetApiClientMessageLimit + 1)); },
         kCliTcpNoMemory, false},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        // Each case needs a server of its own, since most cases end the connection. The fixture's
        // server stays idle in this test.
        FakeNetApiServer server;
        bool client_closed = false;
        server.Serve([&](FakePeer& peer) {
            const std::optional<Bytes> request = peer.Read();
            if (!request) return;
            failure.answer(peer, *request);
            // A valid reply to the next request follows: a client that read
            // on from the middle of the stream would take it.
            if (std::optional<Bytes> next = peer.Read()) {
                peer.Reply(*next, 1);
            } else {
                // An empty Read means the connection has ended. This is also reached when the
                // script itself closed the peer.
                client_closed = true;
            }
        });
        CliTcp client(kShortWait);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
        EXPECT_EQ(client.Ping(), failure.expected);
        EXPECT_EQ(client.LastError(), failure.expected);
        EXPECT_EQ(client.IsConnected(), failure.connection_survives);
        // The second call shows the real state: 1 is the script's reply on a surviving connection,
        // while a closed one fails without sending.
        EXPECT_EQ(client.Ping(), failure.connection_survives ? 1 : kCliTcpNotConnected);
        client.Close();
        // The script writes client_closed, so it may be read only after this.
        server.Join();
        EXPECT_EQ(client_closed, !failure.connection_survives);
    }
}

TEST_F(CliTcpTest, ReplyLargerThanTheBufferLeavesItUntouched) {
    server_.Serve([&](FakePeer& peer) {
        auto request = peer.Read();
        // Answers the info request with a record of another size, too large for the buffer.
        peer.Reply(*request, 0, 0, Bytes(kSessionProgramRecordSize, 0x5A));
        request = peer.Read();
        peer.Reply(*request, 0, 0, Bytes(kSessionInfoRecordSize, 0x11));
    });
    CliTcp client;
    Connect(client);
    std::array<uint8_t, kSessionInfoRecordSize> buffer;
    // A filler different from both payloads, so even a partial copy would be noticed.
    buffer.fill(0xAB);
    uint32_t value = 0, length = 0;
    // Built by hand because GetSessionInfo does not pass on the value, which is where the needed
    // size arrives.
    Bytes request = build_get_session_info(3, buffer.size());
    EXPECT_EQ(client.Transact(request, &value, buffer.data(), buffer.size(), &length), kCliTcpBufferTooSmall);
    EXPECT_EQ(value, kSessionProgramRecordSize);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAB; }));
    // The stream stays in step: the next reply is read whole.
    EXPECT_EQ(client.GetSessionInfo(3, buffer.data(), buffer.size()), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x11; }));
}

TEST_F(CliTcpTest, LateReplyIsDroppedByTheNextTransaction) {
    server_.Serve([&](FakePeer& peer) {
        const auto late = peer.Read();
        // The second request comes only after the first has timed out, so reading both before
        // answering makes the first reply late without any sleep.
        const auto next = peer.Read();
        peer.Reply(*late, 50);
        peer.Reply(*next, 51);
    });
    CliTcp client(kShortWait);
    Connect(client);
    // A time-out with nothing read leaves the connection usable.
    EXPECT_EQ(client.Ping(), kCliTcpTimedOut);
    // Reply 50 carries sequence number 0 and is skipped by the transaction with number 1, which
    // takes 51.
    EXPECT_EQ(client.Ping(), 51);
}

TEST_F(CliTcpTest, CloseFromAnotherThreadEndsAWaitingTransaction) {
    server_.Serve([&](FakePeer& peer) {
        peer.Read();
        // Holds the peer's end open until the client closes, so the end of the wait cannot come
        // from the server.
        peer.ClientClosed();
    });
    // Well above the 5 seconds checked below, so a wait that merely timed out would fail the test.
    CliTcp client(10s);
    Connect(client);
    std::thread closer([&] {
        // Gives Ping time to send and start waiting. A Close that came first would give
        // kCliTcpNotConnected instead.
        std::this_thread::sleep_for(100ms);
        client.Close();
    });
    const auto started = std::chrono::steady_clock::now();
    // The client's own Close is reported with the same code as a close by the peer.
    EXPECT_EQ(client.Ping(), kCliTcpPeerClosed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    closer.join();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.Ping(), kCliTcpNotConnected);
}

// ---- connecting ----

TEST_F(CliTcpTest, NothingIsSentWithoutConnectionOrWithBadDisplayArguments) {
    CliTcp unconnected;
    EXPECT_EQ(unconnected.Ping(), kCliTcpNotConnected);
    EXPECT_EQ(unconnected.LastError(), kCliTcpNotConnected);

    std::vector<Bytes> received;
    server_.Serve([&](FakePeer& peer) {
        while (auto request = peer.Read()) {
            received.push_back(*request);
            peer.Reply(*request, 1);
        }
    });
    CliTcp client;
    Connect(client);
    // A station id of 0 is refused, and so is a display number of -1 in the next call.
    EXPECT_EQ(client.SetDisplayNumber(0, 12), kCliTcpBadDisplayArguments);
    EXPECT_EQ(client.SetDisplayNumber(12, -1), kCliTcpBadDisplayArguments);
    EXPECT_EQ(client.LastError(), kCliTcpBadDisplayArguments);
    EXPECT_EQ(client.Ping(), 1);
    client.Close();
    server_.Join();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(decoded(received[0]).command, NETAPI_PING);
    // The refused calls took no sequence number: the first request sent still has 0.
    EXPECT_EQ(decoded(received[0]).sequence, 0u);
}

TEST_F(CliTcpTest, ConnectRefusesBadAddressesAndKeepsTheErrno) {
    CliTcp client;
    // 64 characters, one above the limit.
    const std::string too_long(kCliTcpAddressTextMax + 1, '1');
    // The port is valid throughout, so the address alone causes the refusal. Only complete dotted
    // IPv4 text passes; host names are not looked up.
    for (const char* address : {too_long.c_str(), "127.0.0", "localhost", "::1", ""}) {
        EXPECT_FALSE(client.Connect(address, server_.Port())) << address;
        EXPECT_EQ(client.LastError(), EINVAL) << address;
    }
    // Above 65535. Cut to 16 bits it would become 4464 and might reach some other listener.
    EXPECT_FALSE(client.Connect("127.0.0.1", 70000));
    EXPECT_EQ(client.LastError(), EINVAL);

    // A port on which nothing listens.
    const int free_port = [] {
        // The server is gone when the lambda returns, which leaves a port number that was just in
        // use but has no listener.
        FakeNetApiServer closed;
        return closed.Port();
    }();
    EXPECT_FALSE(client.Connect("127.0.0.1", free_port));
    EXPECT_EQ(client.LastError(), ECONNREFUSED);
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(CliTcpTest, ConnectLocalReachesAnAbstractName) {
    // The process id keeps parallel test runs apart, as abstract names are shared across
    // processes.
    const std::string name = "#hvclitcp-test-" + std::to_string(getpid());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Skips the '#'. Its place keeps the zero byte from the initialisation, which makes the name
    // abstract.
    memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    // The length must cover exactly the name. Abstract names are not zero-terminated, so passing
    // the full structure size would bind a different, longer name.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    // Done before the thread starts: the client can then connect even if accept has not been
    // called yet.
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread server([&] {
        const int fd = accept(listener, nullptr, nullptr);
        FakePeer peer(fd);
        if (auto request = peer.Read()) peer.Reply(*request, 1);
        peer.Close();
    });
    CliTcp client;
    EXPECT_TRUE(client.ConnectLocal(name.c_str())) << client.LastError();
    EXPECT_EQ(client.Ping(), 1);
    // The thread uses the listener, so it must end before the descriptor is closed.
    server.join();
    close(listener);

    // 108 characters, one too many; the replaced first character counts towards the limit.
    EXPECT_FALSE(client.ConnectLocal(std::string(kCliTcpLocalNameMax + 1, 'n').c_str()));
    EXPECT_EQ(client.LastError(), EINVAL);
    EXPECT_FALSE(client.ConnectLocal());  // nothing listens on the fixed name
    EXPECT_EQ(client.LastError(), ECONNREFUSED);
}

TEST_F(CliTcpTest, LastReleaseDeletesAndStopClosesFirst) {
    server_.Serve([&](FakePeer& peer) { EXPECT_TRUE(peer.ClientClosed()); });
    // Has to be on the heap, because the last Release deletes the object.
    auto* client = new CliTcp;
    ASSERT_TRUE(client->Connect("127.0.0.1", server_.Port()));
    client->AddRef();
    // The count goes from 1 to 2 and back to 1, so the object must still be alive and connected.
    client->Release();
    EXPECT_TRUE(client->IsConnected());
    // No owner thread was set, so there is none to wait for. The pointer is invalid after this
    // call.
    client->Stop(true);  // the last reference: ASan reports a leak otherwise
    server_.Join();
}

}  // namespace
