// hvterminfo, hvsessionid and hvrespawn against the real hvltsd and hvdm in
// a private sandbox, with two device sessions of the device test client.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device_session_fixture.h"
#include "raw_client.h"
#include "records/identity.h"
#include "records/session_list.h"
#include "records/text_field.h"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// Read only for the message of a failed wait in StartTwoSessions; no check here depends on its
// content.
constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
// The respawned command appends one line here for each run, so the number of lines is the number
// of runs.
constexpr const char* kRuns = "/tmp/respawn.runs";
// Serial "0001234" on head 0: station 1234, station id 4936, display 100.
constexpr uint32_t kFirstStationId = 4936;
// The respawn tests build "DISPLAY=:100" from this without asking the daemon, so the device with
// serial "0001234" has to get its session first.
constexpr int kFirstDisplay = 100;

hvdev::DeviceProfile profile(const std::string& serial) {
    hvdev::DeviceProfile profile;
    profile.descriptor.serial = serial;
    profile.descriptor.width = 1024;
    profile.descriptor.height = 768;
    profile.descriptor.depth = 16;
    return profile;
}

// The status stays -1 when the tool left no exit status; no test expects -1, so such a run fails
// its check.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Counts newlines, so an unfinished last line is left out: "run\nru" gives 1.
size_t line_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class SessionTools : public DeviceSessionE2E {
protected:
    // Two started sessions on displays of hvdm's test module.
    void StartTwoSessions() {
        // This device connects before the second one, because the constants above tie display 100
        // to its serial.
        StartWithDevice(profile("0001234"));
        const int fd = box_.ConnectTcp(kDevicePort);
        ASSERT_GE(fd, 0);
        second_ = std::make_unique<hvdev::DeviceTestClient>(fd);
        ASSERT_TRUE(second_->Handshake(profile("0001235")).accepted);
        ASSERT_TRUE(wait_until(
            [&] {
                // An accepted handshake does not yet mean a started session, so the list is
                // polled. The size is tested first because all_of is true for an empty list, which
                // is also what DaemonSessions returns on a failed request.
                const std::vector<SessionRecord> records = DaemonSessions();
                return records.size() == 2 && std::all_of(records.begin(), records.end(), [](const SessionRecord& r) {
                           return r.state == 2 && r.display_number > 0;
                       });
            },
            30s))
            << ReadFile(kCalls);
    }

    // The daemon's own session list, asked on the sandbox's loopback.
    std::vector<SessionRecord> DaemonSessions() {
        // Each call opens a new connection. A failed connection, a missing reply, a nonzero result
        // and an unreadable list all come back as an empty vector, so callers must check for the
        // records they need.
        RawClient client(box_.ConnectTcp(kNetApiPort));
        if (!client.Connected() || !client.Request(build_get_session_records(0, session_list_size(kSessionNumberLast))))
            return {};
        const std::optional<std::vector<uint8_t>> message = client.Read(10s);
        if (!message) return {};
        const std::optional<NetApiReplyView> reply = decode_reply(*message);
        if (!reply || reply->result != 0) return {};
        return read_session_list(reply->data).value_or(std::vector<SessionRecord>{});
    }

    ToolRun Tool(std::vector<std::string> argv, std::vector<std::string> env = {}) {
        // The caller gives the bare tool name; argv is a copy, so replacing its first element with
        // the built program's path does not reach the caller.
        argv[0] = Binary(argv[0]);
        Process p = box_.Run(argv, {.env = std::move(env)}, 60s);
        ToolRun run;
        // The run has already had its 60 seconds, so this only collects the status and does not
        // wait again.
        run.status = p.Wait(0ms).value_or(-1);
        run.out = p.Stdout();
        run.err = p.Stderr();
        return run;
    }

    // Kept in the fixture so that the second link outlives StartTwoSessions; resetting it is how a
    // test ends that session early.
    std::unique_ptr<hvdev::DeviceTestClient> second_;
};

// The expected output, written from the daemon's records.
std::string short_line(const SessionRecord& r) {
    // With display text ":100" the line begins "Type: P Display: :100 ". "STARTED" can be fixed
    // text because StartTwoSessions has waited for state 2 in both records.
    return "Type: P Display: " + read_text_field(r.display_text) + " " + read_text_field(r.device_name) +
           " (STARTED)\n";
}

std::string block(const SessionRecord& r, bool assigned_devices) {
    const uint32_t address = r.device_address;
    const auto* a = reinterpret_cast<const uint8_t*>(&address);
    return "<" + read_text_field(r.device_name) + "> (STARTED)\n  Terminal Information: \n\tDevice Type: P-series\n" +
           "\tDevice Name: " + read_text_field(r.device_name) + "\n\tDevice version:" + read_text_field(r.version) +
           "\n\tDevice IP: " + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]) + "\n\tDevice Serial: " + std::to_string(+r.serial_number) +
           "\n  Session information: \n\tStationId: " + std::to_string(+r.station_id) +
           "\n\tDisplay: " + read_text_field(r.display_text) + "\n\tUser name: " + read_text_field(r.user_name) + "\n" +
           (assigned_devices ? "  Assigned devices:\n" : "") + "\n";
}

TEST_F(SessionTools, TermInfoPrintsExactlyTheDaemonsSessions) {
    StartTwoSessions();
    const std::vector<SessionRecord> records = DaemonSessions();
    ASSERT_EQ(records.size(), 2u);
    std::string shorts, blocks, blocks_without_devices;
    // The expected texts are joined in the order of the daemon's list, so the comparisons below
    // also check the order of the tool's output.
    for (const SessionRecord& r : records) {
        shorts += short_line(r);
        blocks += block(r, true);
        blocks_without_devices += block(r, false);
    }
    EXPECT_EQ(Tool({"hvterminfo"}).out, shorts);
    EXPECT_EQ(Tool({"hvterminfo", "-v"}).out, blocks);
    // Giving the address explicitly drops the "Assigned devices:" heading, even though it names
    // the same daemon.
    EXPECT_EQ(Tool({"hvterminfo", "-v", "-i", "127.0.0.1"}).out, blocks_without_devices);
    EXPECT_EQ(Tool({"hvterminfo", "--verbose", "--ip=127.0.0.1"}).out, blocks_without_devices);

    // The filter compares the beginning of the display text: ":1" selects
    // both ":100" and ":101".
    auto selected = [&](const std::string& filter, bool verbose) {
        // Applies the same prefix rule to the daemon's records, so the expected text follows from
        // the filter and not from fixed display numbers.
        std::string expected;
        for (const SessionRecord& r : records) {
            if (read_text_field(r.display_text).starts_with(filter))
                expected += verbose ? block(r, true) : short_line(r);
        }
        return expected;
    };
    const std::string first = read_text_field(records[0].display_text);
    const std::string second = read_text_field(records[1].display_text);
    ASSERT_NE(first, second);
    EXPECT_EQ(Tool({"hvterminfo", "-d", first}).out, selected(first, false));
    EXPECT_EQ(Tool({"hvterminfo", "--display", second, "-v"}).out, selected(second, true));
    const std::string common = first.substr(0, 2);
    // Makes sure that the shared prefix really matches both sessions; otherwise the next
    // comparison could pass with one session or none.
    EXPECT_EQ(line_count(selected(common, false)), 2u) << first << " " << second;
    EXPECT_EQ(Tool({"hvterminfo", "-d", common}).out, selected(common, false));
    EXPECT_EQ(Tool({"hvterminfo", "-d", ":9999"}).out, "");

    // These options end with status 1 and leave standard output empty, unlike the plain call
    // checked after the loop, which ends with 0.
    for (const char* option : {"--help", "--get-uuid", "-h"}) {
        const ToolRun run = Tool({"hvterminfo", option});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.out, "") << option;
    }
    EXPECT_EQ(Tool({"hvterminfo"}).status, 0);
}

TEST_F(SessionTools, SessionIdOfADisplay) {
    StartTwoSessions();
    const std::vector<SessionRecord> records = DaemonSessions();
    ASSERT_EQ(records.size(), 2u);
    for (const SessionRecord& r : records) {
        const std::string display = ":" + std::to_string(+r.display_number);
        const std::string id = std::to_string(+r.station_id) + "\n";
        // The display is given once as an argument and once through DISPLAY; both ways must print
        // the same station id.
        for (const ToolRun& run : {Tool({"hvsessionid", display}), Tool({"hvsessionid"}, {"DISPLAY=" + display})}) {
            EXPECT_EQ(run.status, 0) << display << run.err;
            EXPECT_EQ(run.out, id) << display;
        }
    }
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::vector<std::string> env;
        std::string out;
    };
    // All these cases exit with 1 and differ only in output: a display without a device session
    // prints "0", a wrong argument count prints nothing.
    const Case cases[] = {
        {"the host's display", {"hvsessionid", ":0"}, {}, "0\n"},
        {"DISPLAY unset", {"hvsessionid"}, {}, "0\n"},
        {"the host's DISPLAY", {"hvsessionid"}, {"DISPLAY=:0"}, "0\n"},
        {"two arguments", {"hvsessionid", ":100", ":101"}, {}, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = Tool(c.argv, c.env);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
}

TEST_F(SessionTools, RespawnRunsTheCommandWhileTheSessionLasts) {
    StartTwoSessions();
    // The second device's session (the first device has station id 4936).
    std::optional<SessionRecord> second;
    // The session is picked by station id, so the order of the daemon's list does not matter. It
    // has to be the second device's, since that is the link this test can close through second_.
    for (const SessionRecord& r : DaemonSessions()) {
        if (+r.station_id != kFirstStationId) second = r;
    }
    ASSERT_TRUE(second);
    const std::string display = "DISPLAY=:" + std::to_string(+second->display_number);

    // Spawned and not run to its end, because the tool goes on for as long as the session does.
    Process respawn = box_.Spawn({Binary("hvrespawn"), std::string("echo run >> ") + kRuns}, {.env = {display}});
    // Three lines prove that the command was started again after it had finished, at least twice.
    ASSERT_TRUE(wait_until([&] { return line_count(ReadFile(kRuns)) >= 3; }, 60s)) << ReadFile(kRuns);
    EXPECT_FALSE(respawn.Wait(0ms)) << "ended while its session lasts";
    second_.reset();  // the device closes: its session ends
    EXPECT_EQ(respawn.Wait(40s), 1) << respawn.Stderr();
    const std::string runs = ReadFile(kRuns);
    std::string expected;
    // The file is read after the tool has ended. Rebuilding it from its line count,
    // "run\nrun\nrun\n" for three, shows that each line is whole and nothing else was written.
    for (size_t i = 0; i < line_count(runs); ++i) expected += "run\n";
    EXPECT_EQ(runs, expected);

    // The host's display, and wrong argument counts: nothing runs.
    constexpr const char* kOther = "/tmp/other.runs";
    // A file of its own, since the first one already has lines: its absence at the end proves that
    // none of these calls ran the command.
    const std::string command = std::string("echo run >> ") + kOther;
    EXPECT_EQ(Tool({"hvrespawn", command}, {"DISPLAY=:0"}).status, 1);
    EXPECT_EQ(Tool({"hvrespawn", command}).status, 1);  // DISPLAY unset
    EXPECT_EQ(Tool({"hvrespawn"}, {display}).status, 1);
    // The first device's session is still up here, so the status can't come from a missing
    // session, only from the extra argument.
    EXPECT_EQ(Tool({"hvrespawn", command, command}, {"DISPLAY=:" + std::to_string(kFirstDisplay)}).status, 1);
    EXPECT_FALSE(Exists(kOther));
}

TEST_F(SessionTools, StoppingRespawnStopsItsCommand) {
    StartTwoSessions();
    constexpr const char* kPidFile = "/tmp/command.pid";
    // The shell writes its own process id and exec then turns that same process into sleep, so the
    // file names the process that must die. Its 60 seconds outlast the two 20-second waits below,
    // so it can't pass by ending on its own.
    Process respawn = box_.Spawn({Binary("hvrespawn"), std::string("echo $$ > ") + kPidFile + "; exec sleep 60"},
                                 {.env = {"DISPLAY=:" + std::to_string(kFirstDisplay)}});
    // The final newline shows that the whole number has been written before it is parsed.
    ASSERT_TRUE(wait_until([&] { return ReadFile(kPidFile).ends_with("\n"); }, 30s));
    const int command = std::stoi(ReadFile(kPidFile));
    // Without this, a command that had already died would satisfy the last check.
    ASSERT_TRUE(ProcessExists(command));
    respawn.Signal(SIGTERM);
    EXPECT_EQ(respawn.Wait(20s), 1);
    EXPECT_TRUE(wait_until([&] { return !ProcessExists(command); }, 20s));
}

// No daemon at all: nothing printed, and no session.
TEST_F(SessionTools, WithoutTheDaemon) {
    // StartTwoSessions is not called here. The listing tool treats the absent daemon as an empty
    // list and exits with 0, while the other two report 1.
    const ToolRun terminfo = Tool({"hvterminfo", "-v"});
    EXPECT_EQ(terminfo.status, 0);
    EXPECT_EQ(terminfo.out, "");
    const ToolRun id = Tool({"hvsessionid", ":100"});
    EXPECT_EQ(id.status, 1);
    EXPECT_EQ(id.out, "0\n");
    EXPECT_EQ(Tool({"hvrespawn", std::string("echo run >> ") + kRuns}, {"DISPLAY=:100"}).status, 1);
    EXPECT_FALSE(Exists(kRuns));
}

}  // namespace
