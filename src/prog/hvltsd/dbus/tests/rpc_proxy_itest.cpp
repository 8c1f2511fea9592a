// RPCProxy against the real hvltsd in a private sandbox, through a probe
// program that makes one call as a session program would.
#include <signal.h>

#include "terminal_server_fixture.h"

using namespace hvtest;

namespace {

// Checks RPCProxy calls from the outside, with one run of hv-rpc-probe for each call. Probe()
// controls DISPLAY and LOGNAME exactly and returns the exit status and printed text. The tests
// compare that text, or read the session's state back through further probe runs. Where a session
// is needed MakeSession() comes first, and the tests expect it as id 44 on display 12.
class RPCProxyCalls : public TerminalServerFixture {
protected:
    // The probe with exactly the DISPLAY and LOGNAME given ("" for unset).
    BusReply Probe(const std::vector<std::string>& args, const std::string& display = "",
                   const std::string& logname = "", uid_t uid = 0) {
        // env first drops both inherited variables. The NAME=value words added below set them
        // again for the probe alone, and must stand before the program's name.
        std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "LOGNAME"};
        if (!display.empty()) argv.push_back("DISPLAY=" + display);
        if (!logname.empty()) argv.push_back("LOGNAME=" + logname);
        argv.push_back(Binary("hv-rpc-probe"));
        argv.insert(argv.end(), args.begin(), args.end());
        return RunAs(argv, uid);
    }
};

struct ProbeCase {
    std::vector<std::string> args;
    std::string display;
    std::string out;
};

TEST_F(RPCProxyCalls, LookupsAnswerAsTheDaemonDoes) {
    // The path ends in the single Latin-1 byte E9, which GetOneProgram is expected to print as the
    // UTF-8 pair C3 A9.
    MakeSession("/opt/caf\xe9");
    // With the argument 0x80000000 the answer depends on DISPLAY: host:12.0 gives session 44, and
    // no DISPLAY gives 0.
    const ProbeCase cases[] = {
        {{"GetSessionId", "12"}, "", "44\n"},  // sent as :12.0
        {{"GetSessionId", "3"}, "", "0\n"},
        {{"GetSessionId", "0x80000000"}, "host:12.0", "44\n"},
        {{"GetSessionId", "0x80000000"}, "", "0\n"},
        {{"GetOneProgram", ":12.0"}, "", "[/opt/caf\xc3\xa9]\n"},
        {{"GetOneProgram", "-"}, "", "[]\n"},
        {{"GetSessionList", "", "STARTED"}, "", "44\n"},
        {{"GetSessionList", "", "AUTHORIZED"}, "", ""},
        {{"IsAutologin"}, ":12.0", "[]\n"},
        {{"IsAutologin"}, ":3.0", "[]\n"},
        {{"USBMount", "/dev/sdz1", "/sys/devices/none", "STICK", "vfat"}, "", "[]\n"},
    };
    for (const ProbeCase& c : cases) {
        const BusReply reply = Probe(c.args, c.display);
        EXPECT_EQ(reply.status, 0) << c.args[0] << ": " << reply.out << reply.err;
        EXPECT_EQ(reply.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << " on " << c.display;
    }
}

TEST_F(RPCProxyCalls, SessionUserDisconnectAndLogoutReachTheSession) {
    MakeSession("/usr/bin/xterm");
    // Without DISPLAY nothing is sent; id 0 is never sent.
    ASSERT_EQ(Probe({"SessionUser", "nobody"}).status, 0);
    ASSERT_EQ(Probe({"logout", "0"}).status, 0);
    ASSERT_EQ(Probe({"disconnect", "0"}).status, 0);
    ASSERT_EQ(Probe({"ExtendedSessionUser"}, ":12.0").status, 0);
    EXPECT_EQ(Probe({"GetSessionList", "", "STARTED"}).out, "44\n");

    // From here one session goes from STARTED to AUTHORIZED, then SUSPENDED, then gone. Each query
    // names the state just reached, so the calls can't be reordered.
    ASSERT_EQ(Probe({"SessionUser", "nobody"}, ":12.0").status, 0);
    EXPECT_EQ(Probe({"GetSessionList", "nobody", "AUTHORIZED"}).out, "44\n");
    ASSERT_EQ(Probe({"disconnect", "44"}).status, 0);
    EXPECT_EQ(Probe({"GetSessionList", "nobody", "SUSPENDED"}).out, "44\n");
    ASSERT_EQ(Probe({"logout", "44"}).status, 0);
    EXPECT_EQ(Probe({"GetSessionId", "12"}).out, "0\n");
}

TEST_F(RPCProxyCalls, ShutdownAndRestartReachTheTool) {
    for (const char* op : {"restart", "shutdown"}) {
        const BusReply reply = Probe({op});
        EXPECT_EQ(reply.status, 0) << op << ": " << reply.out << reply.err;
    }
    // The record keeps both runs in loop order: restart gives the -r line, shutdown the -h line.
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "-r now\n-h now\n");
}

TEST_F(RPCProxyCalls, ErrorsReachTheCallerAsTheBusNamesThem) {
    const BusReply refused = Probe({"shutdown"}, "", "", kNobody);
    EXPECT_EQ(refused.out, "error org.freedesktop.DBus.Error.AccessDenied\n") << refused.err;
    // An empty record shows that the refused call never got as far as the tool.
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "");

    daemon_.Signal(SIGTERM);
    ASSERT_TRUE(daemon_.Wait(20s));
    const BusReply gone = Probe({"GetSessionId", "12"});
    EXPECT_EQ(gone.out, "error org.freedesktop.DBus.Error.ServiceUnknown\n") << gone.err;

    const BusReply no_bus = RunAs(
        {"env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/no-such-bus", Binary("hv-rpc-probe"), "GetSessionId", "12"}, 0);
    EXPECT_EQ(no_bus.status, 1);
    EXPECT_EQ(no_bus.out.rfind("error org.freedesktop.DBus.Error.", 0), 0u) << no_bus.out << no_bus.err;
}

}  // namespace
