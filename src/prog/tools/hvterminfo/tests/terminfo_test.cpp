// hvterminfo's request and output against a scripted request server on
// loopback: what the daemon sends, and what it never would.
#include "terminfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fake_netapi_server.h"
#include "netapi/message.h"
#include "netapi/request.h"
#include "session_list_image.h"

namespace {

using namespace std::chrono_literals;
using Script = std::function<void(FakePeer&)>;

// Every device type and state the tool names, and two it does not.
const std::vector<SessionSpec> kMixed = {
    {.device_type = 1,
     .state = 0,
     .station_id = 4936,
     .serial = 1234,
     .device_name = "thin-01",
     .display_text = ":100"},
    {.device_type = 2,
     .state = 1,
     .station_id = 4115,
     .serial = 77,
     .title = "Session 2",
     .device_name = "Q 240",
     .address_network_order = 0,
     .version = "",
     .user = "",
     .display_text = ":12 (kiosk)"},
    {.device_type = 3,
     .state = 2,
     .station_id = 5000,
     .serial = 5000,
     .device_name = "usbbox-3",
     .address_network_order = 0,
     .user = "bob",
     .display_text = ":13"},
    {.device_type = 7,
     .state = 3,
     .station_id = 6000,
     .serial = 6000,
     .device_name = "odd",
     .user = "",
     .display_text = ":14"},
    {.device_type = 1,
     .state = 4,
     .station_id = 4940,
     .serial = 1235,
     .device_name = "thin-02",
     .address_network_order = 0x0500000A,
     .version = "v2",
     .user = "",
     .display_text = ":101"},
    {.device_type = 2,
     .state = 9,
     .station_id = 0xFFFFFFFF,
     .serial = 0xFFFFFFFF,
     .title = "Session 6",
     .device_name = "Q 240",
     .address_network_order = 0,
     .user = "",
     .display_text = ":15"},
};

// Type 2 shows its title, types 1 and 3 the device name, and type 7 a "?", although its record
// names the device "odd". State 9 has no name and prints as _UNKNOWN_.
constexpr const char* kMixedShort =
    "Type: P Display: :100 thin-01 (UNINITIALIZED)\n"
    "Type: Q Display: :12 (kiosk) Session 2 (INITIALIZED)\n"
    "Type: W Display: :13 usbbox-3 (STARTED)\n"
    "Type: ? Display: :14 ? (AUTHORIZED)\n"
    "Type: P Display: :101 thin-02 (SUSPENDED)\n"
    "Type: Q Display: :15 Session 6 (_UNKNOWN_)\n";

// The version and IP lines belong to type 1, the subport line to type 2: 4115 & 15 is 3,
// 0xFFFFFFFF & 15 is 15. The first version line has a blank after its colon because the default
// text starts with one; "v2" does not. The last station id prints as -1, its serial as 4294967295.
constexpr const char* kMixedVerbose =
    "<thin-01> (UNINITIALIZED)\n  Terminal Information: \n\tDevice Type: P-series\n\tDevice Name: thin-01\n"
    "\tDevice version: KELD 4300 (2)  Ver 3.1\n\tDevice IP: 192.168.1.20\n\tDevice Serial: 1234\n"
    "  Session information: \n\tStationId: 4936\n\tDisplay: :100\n\tUser name: alice\n  Assigned devices:\n\n"
    "<Session 2> (INITIALIZED)\n  Terminal Information: \n\tDevice Type: Q-series\n\tDevice Name: Q 240\n"
    "\tDevice subport: 3\n\tDevice Serial: 77\n"
    "  Session information: \n\tStationId: 4115\n\tDisplay: :12 (kiosk)\n\tUser name: \n  Assigned devices:\n\n"
    "<usbbox-3> (STARTED)\n  Terminal Information: \n\tDevice Type: W-series\n\tDevice Name: usbbox-3\n"
    "\tDevice Serial: 5000\n"
    "  Session information: \n\tStationId: 5000\n\tDisplay: :13\n\tUser name: bob\n  Assigned devices:\n\n"
    "<?> (AUTHORIZED)\n  Terminal Information: \n\tDevice Type: Unknown\n\tDevice Name: odd\n"
    "\tDevice Serial: 6000\n"
    "  Session information: \n\tStationId: 6000\n\tDisplay: :14\n\tUser name: \n  Assigned devices:\n\n"
    "<thin-02> (SUSPENDED)\n  Terminal Information: \n\tDevice Type: P-series\n\tDevice Name: thin-02\n"
    "\tDevice version:v2\n\tDevice IP: 10.0.0.5\n\tDevice Serial: 1235\n"
    "  Session information: \n\tStationId: 4940\n\tDisplay: :101\n\tUser name: \n  Assigned devices:\n\n"
    "<Session 6> (_UNKNOWN_)\n  Terminal Information: \n\tDevice Type: Q-series\n\tDevice Name: Q 240\n"
    "\tDevice subport: 15\n\tDevice Serial: 4294967295\n"
    "  Session information: \n\tStationId: -1\n\tDisplay: :15\n\tUser name: \n  Assigned devices:\n\n";

// Answers the one request with `message`, built from the request.
Script answer_with(std::function<Bytes(const NetApiRequest&)> message) {
    // `message` is copied into the script, which runs after this function has returned. A request
    // that is missing or does not decode ends the script without an answer.
    return [message](FakePeer& peer) {
        const std::optional<Bytes> bytes = peer.Read();
        if (!bytes) return;
        const std::optional<NetApiRequest> request = decode_request(*bytes);
        if (!request) return;
        peer.Send(message(*request));
        peer.ClientClosed();
    };
}

// The reply is built from the request, so the data waits in the closure until one has been read. A
// nonzero `result` makes a failed request, with or without data.
Script answer(std::vector<uint8_t> data, int32_t result = 0) {
    return answer_with([data, result](const NetApiRequest& r) { return reply_bytes(r, result, 0, data); });
}

std::string without(std::string text, const std::string& line) {
    // Searches from the start again after each erase until no match is left. `line` must not be
    // empty: an empty text is always found and erasing it changes nothing, so the loop would not
    // end.
    for (size_t at; (at = text.find(line)) != std::string::npos;) text.erase(at, line.size());
    return text;
}

// Each call of Run() plays one script on a fresh server and returns what the tool printed. It also
// expects status 0, so the tests themselves need to compare only the text.
class TermInfo : public ::testing::Test {
protected:
    // The tool's standard output for one run against `script`.
    std::string Run(const TermInfoOptions& options, Script script) {
        FakeNetApiServer server;
        server.Serve(std::move(script));
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        // Three seconds instead of the default twenty shorten the wait when no reply comes.
        EXPECT_EQ(run_terminfo(options, server.Port(), out, 3s), 0);
        // fclose() brings `text` and `size` up to date, so the copy is made after it; the buffer
        // is the caller's to free.
        std::fclose(out);
        std::string printed(text, size);
        std::free(text);
        // Comes before the return because a script may write to variables of the test, which reads
        // them once Run() is done.
        server.Join();
        return printed;
    }

    std::string Run(Script script) { return Run(TermInfoOptions{}, std::move(script)); }

    static TermInfoOptions Verbose(bool address_given = false) {
        TermInfoOptions options;
        options.verbose = true;
        options.address_given = address_given;
        return options;
    }
};

TEST_F(TermInfo, PrintsEveryDeviceTypeAndStateInBothForms) {
    EXPECT_EQ(Run(answer(session_list_bytes(kMixed))), kMixedShort);
    EXPECT_EQ(Run(Verbose(), answer(session_list_bytes(kMixed))), kMixedVerbose);
    // -i given: the same blocks without the assigned-devices line.
    EXPECT_EQ(Run(Verbose(true), answer(session_list_bytes(kMixed))), without(kMixedVerbose, "  Assigned devices:\n"));
}

TEST_F(TermInfo, AsksOnceForTheWholeListOfEveryPossibleSession) {
    std::optional<NetApiRequest> seen;
    Bytes seen_bytes;
    Run(answer_with([&](const NetApiRequest& r) {
        seen = r;
        seen_bytes.assign(r.message.begin(), r.message.end());
        return reply_bytes(r, 0, 0, session_list_bytes(kMixed));
    }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->command, NETAPI_GET_SESSION_RECORDS);
    EXPECT_EQ(seen->Argument(kNetApiArgFirst), 0u);
    // The size asked for is that of the tool's buffer: 44 + 255 * 332 = 84704 bytes.
    EXPECT_EQ(seen->data_size, session_list_size(255));
}

// The reply data fills the client's buffer to the last byte, so this covers the edge where
// `length` equals the buffer's size. The display texts run from ":100" to ":354".
TEST_F(TermInfo, PrintsAllOf255Sessions) {
    std::vector<SessionSpec> specs(255);
    std::string expected;
    for (size_t i = 0; i < specs.size(); ++i) {
        specs[i].display_text = ":" + std::to_string(100 + i);
        specs[i].device_name = "thin-" + std::to_string(i);
        expected += "Type: P Display: :" + std::to_string(100 + i) + " thin-" + std::to_string(i) + " (STARTED)\n";
    }
    EXPECT_EQ(Run(answer(session_list_bytes(specs))), expected);
}

TEST_F(TermInfo, DisplayFilterComparesTheBeginningOfTheDisplayText) {
    std::vector<SessionSpec> specs;
    for (const char* display : {":1", ":10", ":1 (kiosk)", ":19", ":2", ":100", ":21"}) {
        // The device name is "at" plus the display text, so a name in a case is enough to work out
        // its expected line: "at:10" without two characters is ":10".
        specs.push_back({.device_name = std::string("at") + display, .display_text = display});
    }
    // A display text that fills its whole field without a terminator.
    SessionRecord full = session_record({.device_name = "full"});
    // Fills all 64 bytes, then puts a colon in front: one colon and 63 nines, with no zero byte
    // after them.
    std::memset(full.display_text, '9', sizeof full.display_text);
    full.display_text[0] = ':';
    std::vector<SessionRecord> records;
    for (const SessionSpec& spec : specs) records.push_back(session_record(spec));
    records.push_back(full);
    const std::string full_text(":" + std::string(63, '9'));

    struct Case {
        std::string filter;
        std::vector<std::string> shown;  // device names
    };
    // The names stand in record order, because filtering skips records and does not sort them. ":1
    // " with its blank leaves only the kiosk text, and the last filter has 65 characters, one more
    // than the field.
    const Case cases[] = {
        {":1", {"at:1", "at:10", "at:1 (kiosk)", "at:19", "at:100"}},
        {":1 ", {"at:1 (kiosk)"}},
        {":2", {"at:2", "at:21"}},
        {"", {"at:1", "at:10", "at:1 (kiosk)", "at:19", "at:2", "at:100", "at:21", "full"}},
        {":3", {}},
        {full_text, {"full"}},
        {full_text + "9", {}},  // longer than the field: never read past it
    };
    for (const Case& c : cases) {
        TermInfoOptions options;
        options.display_filter = c.filter;
        std::string expected;
        for (const std::string& name : c.shown) {
            const std::string display = name == "full" ? full_text : name.substr(2);
            expected += "Type: P Display: " + display + " " + name + " (STARTED)\n";
        }
        EXPECT_EQ(Run(options, answer(session_list_bytes(records))), expected) << "filter [" << c.filter << "]";
    }
}

TEST_F(TermInfo, ControlBytesFromTheDeviceArePrintedAsQuestionMarks) {
    // Holds an escape byte, a bell, 0x7F, a line feed and a carriage return, each replaced one for
    // one. The printable rest of a sequence stays, so an escape byte before "[2J" becomes "?[2J".
    // The line feed in the user name would otherwise start a line of its own.
    const std::vector<SessionSpec> specs = {{.device_name = "evil\x1b]0;owned\x07name",
                                             .version = "v\x7f\x1b[2J",
                                             .user = "al\nice",
                                             .display_text = ":100\r"}};
    EXPECT_EQ(Run(answer(session_list_bytes(specs))), "Type: P Display: :100? evil?]0;owned?name (STARTED)\n");
    const std::string verbose = Run(Verbose(), answer(session_list_bytes(specs)));
    EXPECT_NE(verbose.find("<evil?]0;owned?name> (STARTED)\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("\tDevice version:v??[2J\n"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("\tUser name: al?ice\n"), std::string::npos) << verbose;
    // Searches the whole block, since the device name is printed in two places.
    EXPECT_EQ(verbose.find('\x1b'), std::string::npos);
}

// Replies the daemon never sends, and failed requests: nothing at all is
// printed, and the run still ends with 0.
TEST_F(TermInfo, RepliesThatDoNotAddUpPrintNothing) {
    const Bytes good = session_list_bytes(kMixed);
    // Overwrites the first record's offset, four bytes at position 4 of the list header, in a copy
    // of the good list.
    auto with_first_offset = [&](uint32_t offset) {
        Bytes data = good;
        std::memcpy(data.data() + 4, &offset, sizeof offset);
        return data;
    };
    // Changes the header of an otherwise valid reply: it is copied out of the byte vector, patched
    // and copied back. `good` is held by reference, which works because the scripts run inside
    // this test; `patch` is copied, so it outlives the call that made the script.
    auto patched_reply = [&](std::function<void(NetApiReply&)> patch) {
        return answer_with([&good, patch](const NetApiRequest& r) {
            Bytes message = reply_bytes(r, 0, 0, good);
            NetApiReply header;
            std::memcpy(&header, message.data(), sizeof header);
            patch(header);
            std::memcpy(message.data(), &header, sizeof header);
            return message;
        });
    };
    // The notifications go out after the request has been read, so the client meets them while it
    // waits for the reply.
    auto notifications_then_reply = [&](int count) {
        return [&good, count](FakePeer& peer) {
            const std::optional<Bytes> request = peer.Read();
            if (!request) return;
            for (int i = 0; i < count; ++i) peer.Notify();
            peer.Reply(*request, 0, 0, good);
            peer.ClientClosed();
        };
    };
    Bytes cut = good;
    // Leaves 1936 of 2036 bytes: the header, five whole records and 232 bytes of the sixth. The
    // five whole ones are not to be printed either.
    cut.resize(good.size() - 100);
    // Room for 256 records, 85036 bytes, is one record more than the client's buffer holds. It
    // begins with the good list, so a client that just cut the data short would have sessions to
    // print.
    Bytes too_large(session_list_size(256), 0);
    std::memcpy(too_large.data(), good.data(), good.size());

    struct Case {
        const char* what;
        Script script;
    };
    // Among the offsets, 2036 + 332 lies past the end, 0 is inside the 44-byte header and 48 is
    // four bytes off the record grid. The case with result 87 carries a list that would print, so
    // the result has to be looked at before the data. In the last two cases the request is read
    // but never answered.
    const Case cases[] = {
        {"first record past the data", answer(with_first_offset(static_cast<uint32_t>(good.size()) + 332))},
        {"first record offset that wraps", answer(with_first_offset(0xFFFFFFF0))},
        {"first record inside the header", answer(with_first_offset(0))},
        {"first record offset off the record grid", answer(with_first_offset(48))},
        {"data not whole records", answer(cut)},
        {"data shorter than the header", answer(Bytes(good.begin(), good.begin() + 20))},
        {"data offset plus size beyond the message", patched_reply([](NetApiReply& h) { h.data_size += 4; })},
        {"data offset inside the reply header", patched_reply([](NetApiReply& h) { h.DataOffs = 20; })},
        {"message size that wraps", patched_reply([](NetApiReply& h) { h.Cmd.size = 0xFFFFFFF0; })},
        {"more data than every possible session", answer(too_large)},
        {"result 122", answer({}, kNetApiBufferTooSmall)},
        {"result 87 with data", answer(good, kNetApiInvalidParameter)},
        {"five notifications before the reply", notifications_then_reply(5)},
        {"connection closed", [](FakePeer& peer) { peer.Read(); }},
        {"no reply",
         [](FakePeer& peer) {
             peer.Read();
             peer.ClientClosed();
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.script), "") << c.what;
    // Fewer notifications than the client reads are passed over.
    EXPECT_EQ(Run(notifications_then_reply(4)), kMixedShort);
}

TEST_F(TermInfo, NoSessionsAndNoDaemonPrintNothing) {
    // The type is spelled out because both overloads of session_list_bytes() take a vector. The
    // reply's data is a header alone.
    EXPECT_EQ(Run(answer(session_list_bytes(std::vector<SessionSpec>{}))), "");
    // A bound port that does not listen refuses the connection.
    const int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the system choose a free port, which getsockname() then
    // reports. The socket stays open during the first run below, which keeps the port taken.
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    FILE* out = tmpfile();
    EXPECT_EQ(run_terminfo(TermInfoOptions{}, ntohs(address.sin_port), out, 3s), 0);
    // A position of 0 means that not one byte was written, not even an empty line.
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    close(closed);
    TermInfoOptions bad_address;
    bad_address.address = "not-an-address";
    out = tmpfile();
    EXPECT_EQ(run_terminfo(bad_address, ntohs(address.sin_port), out, 3s), 0);
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
}

}  // namespace
