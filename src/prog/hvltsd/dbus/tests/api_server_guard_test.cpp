// The StationServer's and SystemServer's own caller checks, on a private
// bus whose policy lets everyone call everything: members that change a
// station, a session or the host's settings refuse anyone but root and
// change nothing; the others serve anyone.
#include <fstream>
#include <sstream>

#include "dbus/station_server.h"
#include "dbus/system_server.h"
#include "dbus_send_reply.h"
#include "open_bus_fixture.h"
#include "trays/station_tray.h"
#include "trays/system_tray.h"

namespace {

using namespace hvtest;

// Only the start of the error text; the comparison leaves whatever follows it free.
constexpr const char* kAccessDenied = "Error org.freedesktop.DBus.Error.AccessDenied: Only root";

// The daemon before its request server is up: no session list.
class NoRequestServer : public ISessionListSource {
public:
    bool ServerExists() override { return false; }
    // Leaves the holder untouched, so the servers and trays built on this source have to answer
    // without any session.
    bool GetSessions(CxAutoCastPointer<Sessions>&) override { return false; }
};

// Members are destroyed in reverse order, so the servers go before the trays and source_ they
// point to. Keep the servers declared last.
class ApiServerGuard : public OpenBusFixture {
protected:
    void SetUp() override {
        OpenBusFixture::SetUp();
        // A fatal failure in the base SetUp only ends that function, so it has to be checked here
        // before the bus is used.
        if (HasFatalFailure()) return;
        // The setting starts at 1 so that the 0 root writes later through SetGlobalPropertyUINT32
        // gives the file a different text.
        std::ofstream(dir_.File("korrel.conf")) << "[streaming]\nstreaming=1\n";
        // The section holds no log-in entries, which is why GetHostAutoLogin is expected to report
        // false and an empty user.
        std::ofstream(dir_.File("custom.conf")) << "[daemon]\n";
        station_tray_ = std::make_unique<StationTray>(
            source_, StationTrayPaths{.korrel_conf = dir_.File("korrel.conf"), .console_program = dir_.File("none")});
        SystemTrayOptions system_options;
        system_options.custom_conf = dir_.File("custom.conf");
        system_tray_ = std::make_unique<SystemTray>(source_, system_options);
        // Each service is called under its own bus name, so this one connection takes both.
        Connection().request_name("com.Halvermoot.StationServer");
        Connection().request_name("com.Halvermoot.SystemServer");
        station_ = std::make_unique<com::Halvermoot::StationServer>(Connection(), station_tray_.get(), source_);
        system_ = std::make_unique<com::Halvermoot::SystemServer>(Connection(), system_tray_.get());
        // Comes last: names, trays and servers must all be in place before calls are served.
        ServeLoop();
    }

    // Only the servers are dropped here; the trays and source_ they use stay until the fixture
    // itself is destroyed.
    void DropServers() override {
        system_.reset();
        station_.reset();
    }

    // A file that cannot be opened reads as empty text, not as an error.
    std::string Contents(const char* file) {
        std::ifstream in(dir_.File(file));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    NoRequestServer source_;
    std::unique_ptr<StationTray> station_tray_;
    std::unique_ptr<SystemTray> system_tray_;
    std::unique_ptr<com::Halvermoot::StationServer> station_;
    std::unique_ptr<com::Halvermoot::SystemServer> system_;
};

struct GuardedCall {
    const char* service;
    const char* member;
    std::vector<std::string> args;
};

// The same table is sent twice, first as an ordinary user and then as root. The second round shows
// that the arguments are well formed, so the refusals in the first come from the caller check.
TEST_F(ApiServerGuard, MembersThatChangeStateServeRootOnly) {
    // Station 44, low byte first.
    const std::string station = "array:byte:44,0,0,0";
    const GuardedCall calls[] = {
        {"StationServer", "SetDisplay90DegreesRightRotation", {station, "int32:1"}},
        {"StationServer", "SetAutoLogin", {station, "array:byte:110,0", "array:byte:120,0"}},
        {"StationServer", "DisableAutoLogin", {station}},
        {"StationServer", "SetOneProgramRunning", {station, "array:byte:120,0", "array:byte:120,0"}},
        {"StationServer", "SetInitialKeyboard", {station, "boolean:true", "boolean:true", "boolean:true"}},
        {"StationServer", "SetGlobalPropertyUINT32", {"uint32:3", "int32:1", "uint32:0"}},
        {"StationServer", "CloseSession", {station}},
        {"StationServer", "StartSession", {station}},
        {"StationServer", "SetResolution", {station, "int32:1"}},
        {"SystemServer", "SetHostAutoLogin", {"array:byte:110,0", "array:byte:"}},
        {"SystemServer", "DisableHostAutoLogin", {}},
    };
    // Taken before any call, as the reference for both rounds: equal after the refusals, different
    // after root's calls.
    const std::string korrel = Contents("korrel.conf");
    const std::string custom = Contents("custom.conf");
    for (const GuardedCall& call : calls) {
        const OpenBusOutcome refused = Send(call.service, call.member, kOpenBusNobody, call.args);
        // rfind with position 0 matches only at the start, so this is a starts-with test.
        EXPECT_EQ(refused.err.rfind(kAccessDenied, 0), 0u) << call.member << ": " << refused.err;
    }
    // Has to run before the root round, which rewrites both files.
    EXPECT_EQ(Contents("korrel.conf"), korrel);
    EXPECT_EQ(Contents("custom.conf"), custom);

    for (const GuardedCall& call : calls) {
        const OpenBusOutcome served = Send(call.service, call.member, 0, call.args);
        // Status 0 means a reply came back, not that the operation succeeded; an API error would
        // travel inside the reply as its result number.
        EXPECT_EQ(served.status, 0) << call.member << ": " << served.err;
    }
    EXPECT_NE(Contents("korrel.conf"), korrel) << "root's SetGlobalPropertyUINT32 wrote the setting";
    // DisableHostAutoLogin runs after SetHostAutoLogin in the table, so the text must still differ
    // from the bare section once log-in is switched off again.
    EXPECT_NE(Contents("custom.conf"), custom) << "root's SetHostAutoLogin wrote the user";
}

TEST_F(ApiServerGuard, ReadingMembersServeAnyone) {
    // The first value of each reply is the API's result and the rest are its out values. Failures
    // such as -1 are expected here: they show that the call reached the API instead of being
    // refused. 0x80000103 is cast because the bus carries it as a signed int32, -2147483389. An
    // empty text still has its two-byte terminator, unlike an empty byte array.
    const std::pair<GuardedCall, std::vector<BusValue>> calls[] = {
        {{"StationServer", "GetGlobalPropertyUINT32", {"uint32:3", "int32:1"}}, {bus_int(0), bus_int(1)}},
        {{"StationServer", "GetStationList", {}},
         {bus_int(static_cast<int32_t>(0x80000103u)), bus_bytes({}), bus_int(0)}},
        {{"StationServer", "GetDeviceSN", {"array:byte:44,0,0,0"}}, {bus_int(-1), bus_bytes({})}},
        {{"StationServer", "GetStationInformation", {"int32:44"}}, {bus_int(-1), bus_bytes({})}},
        {{"SystemServer", "GetKRProductName", {}}, {bus_int(0), bus_wide("Korrel P-series", true)}},
        {{"SystemServer", "GetHostAutoLogin", {}}, {bus_int(0), bus_bool(false), bus_wide("", true)}},
    };
    for (const auto& [call, reply] : calls) {
        const OpenBusOutcome served = Send(call.service, call.member, kOpenBusNobody, call.args);
        EXPECT_EQ(served.status, 0) << call.member << ": " << served.err;
        // Compares the whole list, so a missing, extra or reordered value fails as well.
        EXPECT_EQ(parse_dbus_send(served.out), reply) << call.member;
    }
}

}  // namespace
