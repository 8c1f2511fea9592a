// com.Halvermoot.StationServer of the real hvltsd in a private sandbox,
// called through dbus-send as root and as an unprivileged user, over a
// network session of station 44 on display 12.
#include "api_server_fixture.h"

using namespace hvtest;

namespace {

using StationServerBus = ApiServerFixture;

// Calls com.Halvermoot.StationServer on a running daemon and compares the replies value by value.
// MakeSession() provides the session, Station() calls a member and gives back the exit status, the
// values and the error text, and Call() makes the log-in and disconnect that later records must
// reflect. The first value of a reply is the result code, 0 for success, so a call can be
// delivered with status 0 and still report a failure there.
constexpr int32_t kNoSessionOnDisplay = static_cast<int32_t>(0xC109101Bu);
// Codes are compared as signed 32-bit numbers, hence the casts: 0x80000103 becomes -2147483389.
constexpr int32_t kUnknownProperty = static_cast<int32_t>(0x80000103u);
constexpr int32_t kNotForThisDevice = static_cast<int32_t>(0xFFCEFF20u);
const BusValue kNoBytes = bus_bytes({});

// Reads four bytes, lowest first, so 2C 00 00 00 gives 44. A reply too short for the offset gives
// 0xDEADBEEF, which fails the comparison instead of reading past the end.
uint32_t u32_at(const BusValue& bytes, size_t offset) {
    if (bytes.bytes.size() < offset + 4) return 0xDEADBEEF;
    const uint8_t* p = &bytes.bytes[offset];
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One call and its full expected reply: values are compared in order and in number, result code
// first.
struct StationCase {
    std::string member;
    std::vector<std::string> args;
    std::vector<BusValue> reply;
};

TEST_F(StationServerBus, ReadMembersAnswerWhatTheDaemonKnows) {
    MakeSession("/usr/bin/xterm");
    // Station 44 and display 12 exist, while station 45 and display 3 do not. The code for a
    // missing one depends on the member: -3 from GetDeviceSN, -1 from GetStationInformation,
    // kNoSessionOnDisplay from GetKorrelStationFromPID. Where a call fails, its other values are
    // still expected, as 0 or empty. A station argument needs four bytes, and a fifth is ignored.
    const StationCase cases[] = {
        {"GetStationList", {}, {bus_int(0), bus_u32_bytes(44), bus_int(1)}},
        {"GetKorrelStationFromPID", {station_arg(12)}, {bus_int(0), bus_u32_bytes(44)}},
        {"GetKorrelStationFromPID", {station_arg(3)}, {bus_int(kNoSessionOnDisplay), kNoBytes}},
        {"GetDeviceSN", {station_arg(44)}, {bus_int(0), bus_wide("0 ", false)}},
        {"GetDeviceSN", {station_arg(45)}, {bus_int(-3), kNoBytes}},
        // Too short to hold a station: refused before the API is asked.
        {"GetDeviceSN", {"array:byte:44"}, {bus_int(-1), kNoBytes}},
        {"GetDeviceSN", {"array:byte:44,0,0,0,9"}, {bus_int(0), bus_wide("0 ", false)}},
        {"GetAutoLogin", {station_arg(44)}, {bus_int(0), bus_bool(false), kNoBytes}},
        {"GetInitialKeyboard", {station_arg(44)}, {bus_int(0), bus_bool(false), bus_bool(false), bus_bool(false)}},
        {"IsConsoleAvailable", {station_arg(44)}, {bus_int(0), bus_bool(false)}},
        // The device's program holds over the station's setting.
        {"GetOneProgramRunning", {station_arg(44)}, {bus_int(0), bus_wide("/usr/bin/xterm", true), bus_wide("", true)}},
        {"GetCurrentResolution", {station_arg(44)}, {bus_int(-1), bus_int(0)}},
        {"GetGlobalPropertyUINT32", {"uint32:2", "int32:5"}, {bus_int(kUnknownProperty), bus_int(0)}},
        {"GetStationForTerminal", {"int32:0", "int32:0"}, {bus_int(-1), bus_int(0)}},
        {"GetStationInformation", {"int32:45"}, {bus_int(-1), kNoBytes}},
        {"SetDisplay90DegreesRightRotation", {station_arg(44), "int32:1"}, {bus_int(kNotForThisDevice)}},
        {"SetResolution", {station_arg(45), "int32:2"}, {bus_int(-1)}},
    };
    for (const StationCase& c : cases) {
        const ApiReply reply = Station(c.member, c.args);
        EXPECT_EQ(reply.status, 0) << c.member << ": " << reply.err;
        EXPECT_EQ(reply.values, c.reply) << c.member << " " << (c.args.empty() ? "" : c.args[0]);
    }

    const ApiReply sessions = Station("GetSessionList");
    ASSERT_EQ(sessions.values.size(), 3u) << sessions.err;
    EXPECT_EQ(sessions.values[0], bus_int(0));
    // One session gives one entry of 164 bytes, and the count that follows is 1.
    EXPECT_EQ(sessions.values[1].bytes.size(), 164u);
    EXPECT_EQ(sessions.values[2], bus_int(1));

    const ApiReply terminal = Station("GetTerminalInformation", {station_arg(44)});
    ASSERT_EQ(terminal.values.size(), 2u) << terminal.err;
    EXPECT_EQ(terminal.values[0], bus_int(0));
    ASSERT_EQ(terminal.values[1].bytes.size(), 372u);
    // Twelve bytes from offset 32: the five characters of "P 610" and a terminator, two bytes
    // each.
    const std::vector<uint8_t> model(terminal.values[1].bytes.begin() + 32, terminal.values[1].bytes.begin() + 44);
    EXPECT_EQ(bus_bytes(model), bus_wide("P 610", true));
}

TEST_F(StationServerBus, StationInformationCarriesDisplayNumberAndStationId) {
    using Field = std::pair<size_t, uint32_t>;
    MakeSession("/usr/bin/xterm");
    // An ASSERT inside this lambda leaves only the lambda, so a bad reply is reported with its
    // context and the test goes on to the next state.
    auto expect_record = [&](uint32_t state, int32_t display, const std::string& context) {
        const ApiReply reply = Station("GetStationInformation", {"int32:44"});
        ASSERT_EQ(reply.values.size(), 2u) << context << ": " << reply.err;
        EXPECT_EQ(reply.values[0], bus_int(0)) << context;
        const BusValue& info = reply.values[1];
        ASSERT_EQ(info.bytes.size(), 112u) << context;
        // Only the state and the display vary between calls. A display of -1 is compared as
        // 0xFFFFFFFF, since u32_at returns unsigned words.
        const Field fields[] = {{0, 112}, {4, 44},  {8, state}, {12, static_cast<uint32_t>(display)},
                                {16, 2},  {32, 12}, {108, 44}};
        for (const auto& [offset, value] : fields) EXPECT_EQ(u32_at(info, offset), value) << context << " @" << offset;
    };
    expect_record(3, 12, "started");

    ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:nobody"}).status, 0);
    // A reply of the wrong shape becomes an empty vector, which the size check below catches.
    const std::vector<uint8_t> authorized = [&] {
        const ApiReply reply = Station("GetStationInformation", {"int32:44"});
        return reply.values.size() == 2 ? reply.values[1].bytes : std::vector<uint8_t>{};
    }();
    expect_record(2, 12, "authorized");
    // Must hold before the user field is cut out, because the iterators up to offset 100 would run
    // past the end of a shorter record.
    ASSERT_EQ(authorized.size(), 112u);
    const std::vector<uint8_t> user(authorized.begin() + 36, authorized.begin() + 100);
    BusValue expected_user = bus_wide("nobody", false);
    // The field is 64 bytes: "nobody" fills 12 of them and the other 52 must be zero.
    expected_user.bytes.resize(64, 0);
    EXPECT_EQ(bus_bytes(user), expected_user);

    ASSERT_EQ(Call("disconnect", {"uint32:44"}).status, 0);
    // Disconnecting takes the display away as well: the record goes back to -1 while the session
    // still answers under its station.
    expect_record(5, -1, "suspended");
}

TEST_F(StationServerBus, SettingsWrittenThroughTheBusAreReadBack) {
    // No program from the device, so the station's own setting counts.
    MakeSession("");
    // With this file in place IsConsoleAvailable is expected to be true; the read test, which
    // doesn't create it, expects false.
    ASSERT_TRUE(box_.WriteFile("/usr/sbin/hv-console", "#!/bin/sh\n"));
    // The cases run in order, and each read-back relies on the write before it. The program is
    // sent as 14 bytes, "/bin/ed" in two-byte units without a terminator, and comes back with one.
    // Property 3 with index 1 can be written and read, while property 2 with index 5 is refused.
    const StationCase cases[] = {
        {"SetInitialKeyboard", {station_arg(44), "boolean:true", "boolean:false", "boolean:true"}, {bus_int(0)}},
        // ScrollLock is never kept.
        {"GetInitialKeyboard", {station_arg(44)}, {bus_int(0), bus_bool(true), bus_bool(false), bus_bool(false)}},
        {"SetOneProgramRunning",
         {station_arg(44), "array:byte:47,0,98,0,105,0,110,0,47,0,101,0,100,0", "array:byte:47,0,116,0,109,0,112,0"},
         {bus_int(0)}},
        {"GetOneProgramRunning", {station_arg(44)}, {bus_int(0), bus_wide("/bin/ed", true), bus_wide("/tmp", true)}},
        {"SetGlobalPropertyUINT32", {"uint32:3", "int32:1", "uint32:7"}, {bus_int(0)}},
        {"GetGlobalPropertyUINT32", {"uint32:3", "int32:1"}, {bus_int(0), bus_int(7)}},
        {"SetGlobalPropertyUINT32", {"uint32:2", "int32:5", "uint32:7"}, {bus_int(kUnknownProperty)}},
        {"DisableAutoLogin", {station_arg(44)}, {bus_int(0)}},
        {"GetAutoLogin", {station_arg(44)}, {bus_int(0), bus_bool(false), kNoBytes}},
        {"IsConsoleAvailable", {station_arg(44)}, {bus_int(0), bus_bool(true)}},
        {"SetAutoLogin", {station_arg(45), "array:byte:110,0", "array:byte:120,0,1"}, {bus_int(-3)}},
    };
    for (const StationCase& c : cases) {
        const ApiReply reply = Station(c.member, c.args);
        EXPECT_EQ(reply.status, 0) << c.member << ": " << reply.err;
        EXPECT_EQ(reply.values, c.reply) << c.member;
    }
}

TEST_F(StationServerBus, StartAndCloseSessionReachTheSessionList) {
    MakeSession("/usr/bin/xterm");
    // Already started: the session says no.
    EXPECT_EQ(Station("StartSession", {station_arg(44)}).values, std::vector{bus_int(-1)});
    EXPECT_EQ(Station("StartSession", {station_arg(45)}).values, std::vector{bus_int(-1)});
    // The first close removes the session, so the list comes back empty with a count of 0 and a
    // second close finds nothing and gives -1.
    EXPECT_EQ(Station("CloseSession", {station_arg(44)}).values, std::vector{bus_int(0)});
    EXPECT_EQ(Station("GetStationList").values, (std::vector{bus_int(0), kNoBytes, bus_int(0)}));
    EXPECT_EQ(Station("CloseSession", {station_arg(44)}).values, std::vector{bus_int(-1)});
}

TEST_F(StationServerBus, AnUnprivilegedCallerIsRefusedEveryMember) {
    MakeSession("/usr/bin/xterm");
    const std::string s44 = station_arg(44);
    // The arguments have the types the members take, so a refusal is about the caller and not the
    // call. The writes carry values that differ from the current ones, such as true for the
    // keyboard flags and 9 for the property, so that one getting through would show in the checks
    // after the loop.
    const std::pair<std::string, std::vector<std::string>> calls[] = {
        {"GetSessionList", {}},
        {"GetStationList", {}},
        {"GetTerminalInformation", {s44}},
        {"GetKorrelStationFromPID", {station_arg(12)}},
        {"GetDeviceSN", {s44}},
        {"SetDisplay90DegreesRightRotation", {s44, "int32:1"}},
        {"SetAutoLogin", {s44, "array:byte:110,0", "array:byte:120,0"}},
        {"DisableAutoLogin", {s44}},
        {"GetAutoLogin", {s44}},
        {"SetOneProgramRunning", {s44, "array:byte:120,0", "array:byte:120,0"}},
        {"GetOneProgramRunning", {s44}},
        {"GetInitialKeyboard", {s44}},
        {"SetInitialKeyboard", {s44, "boolean:true", "boolean:true", "boolean:true"}},
        {"IsConsoleAvailable", {s44}},
        {"GetGlobalPropertyUINT32", {"uint32:3", "int32:1"}},
        {"SetGlobalPropertyUINT32", {"uint32:3", "int32:1", "uint32:9"}},
        {"CloseSession", {s44}},
        {"StartSession", {s44}},
        {"SetResolution", {s44, "int32:1"}},
        {"GetCurrentResolution", {s44}},
        {"GetStationForTerminal", {"int32:0", "int32:0"}},
        {"GetStationInformation", {"int32:44"}},
    };
    for (const auto& [member, args] : calls) {
        const ApiReply reply = Station(member, args, kNobody);
        EXPECT_NE(reply.status, 0) << member;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(reply.err.rfind(kAccessDeniedReply, 0), 0u) << member << ": " << reply.err;
    }
    // Read back as root: the session is still listed although CloseSession was among the calls,
    // and the settings still have their initial values.
    EXPECT_EQ(Station("GetStationList").values, (std::vector{bus_int(0), bus_u32_bytes(44), bus_int(1)}));
    EXPECT_EQ(Station("GetInitialKeyboard", {s44}).values,
              (std::vector{bus_int(0), bus_bool(false), bus_bool(false), bus_bool(false)}));
    EXPECT_EQ(Station("GetGlobalPropertyUINT32", {"uint32:3", "int32:1"}).values,
              (std::vector{bus_int(0), bus_int(0)}));
    EXPECT_TRUE(DaemonAlive());
}

TEST_F(StationServerBus, MalformedCallsAreRefusedByTheBinding) {
    MakeSession("/usr/bin/xterm");
    // Each entry holds the member's name followed by its arguments, then the start of the expected
    // error. The wrong types are a plain number for an array, an array of uint32 for one of bytes,
    // and a uint32 for an int32.
    const std::pair<std::vector<std::string>, std::string> calls[] = {
        {{"CloseSession", "uint32:44"}, "Error org.freedesktop.DBus.Error.InvalidArgs: array expected"},
        {{"CloseSession", "array:uint32:44"}, "Error org.freedesktop.DBus.Error.InvalidArgs: byte-array expected"},
        {{"GetStationInformation", "uint32:44"}, "Error org.freedesktop.DBus.Error.InvalidArgs"},
        {{"Introspect"}, "Error org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const auto& [call, error] : calls) {
        const ApiReply reply = Station(call[0], std::vector<std::string>(call.begin() + 1, call.end()));
        EXPECT_EQ(reply.err.rfind(error, 0), 0u) << call[0] << ": " << reply.err;
    }
    // Two of the calls named CloseSession with the number 44, so the session still being listed
    // shows that neither was carried out.
    EXPECT_EQ(Station("GetStationList").values, (std::vector{bus_int(0), bus_u32_bytes(44), bus_int(1)}));
}

}  // namespace
