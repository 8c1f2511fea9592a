// com.Halvermoot.TerminalServer of the real hvltsd in a private sandbox,
// called through dbus-send as root and as an unprivileged user.
#include "terminal_server_fixture.h"

using namespace hvtest;

namespace {

using TerminalServerBus = TerminalServerFixture;

constexpr const char* kAccessDenied = "Error org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kInvalidArgs = "Error org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownMethod = "Error org.freedesktop.DBus.Error.UnknownMethod";

std::string uint_reply(unsigned value) { return "   uint32 " + std::to_string(value) + "\n"; }
std::string text_reply(const std::string& text) { return "   " + text; }
std::string list_reply(const std::string& items) { return "   array [\n" + items + "   ]\n"; }

struct OpenCall {
    std::string member;
    std::vector<std::string> args;
    std::string reply;
};

TEST_F(TerminalServerBus, OpenMembersServeEveryUser) {
    MakeSession("/usr/bin/xterm");
    const OpenCall calls[] = {
        {"GetSessionId", {"string::12.0"}, uint_reply(44)},
        {"GetSessionId", {"string:host:12"}, uint_reply(44)},
        {"GetSessionId", {"string::3.0"}, uint_reply(0)},  // no session there
        {"GetSessionId", {"string:12.0"}, uint_reply(0)},
        {"GetOneProgram", {"string::12.0"}, text_reply("/usr/bin/xterm")},
        {"GetOneProgram", {"string::12"}, text_reply("")},  // the strict form needs the screen
        {"GetOneProgram", {"string::3.0"}, text_reply("")},
        {"GetSessionList", {"string:", "string:STARTED"}, list_reply("      44")},
        {"GetSessionList", {"string:", "string:AUTHORIZED"}, list_reply("")},
        {"GetSessionList", {"string:bob", "string:STARTED"}, list_reply("")},
        {"IsAutologin", {"uint32:44"}, text_reply("")},
        {"IsAutologin", {"uint32:9"}, text_reply("")},
    };
    for (uid_t uid : {uid_t{0}, kNobody}) {
        for (const OpenCall& c : calls) {
            const BusReply reply = Call(c.member, c.args, uid);
            EXPECT_EQ(reply.status, 0) << c.member << " as " << uid << ": " << reply.err;
            EXPECT_EQ(reply.out, c.reply) << c.member << " " << c.args[0] << " as " << uid;
        }
    }
}

TEST_F(TerminalServerBus, HostMembersRefuseAnUnprivilegedCallerAndChangeNothing) {
    MakeSession("/usr/bin/xterm");
    const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
        {"SessionUser", {"uint32:44", "string:mallory"}},
        {"SessionUser", {"uint32:0", "string:mallory"}},
        {"USBMount", {"string:/dev/sdz1", "string:/sys/devices/x", "string:STICK", "string:vfat"}},
        {"USBUmount", {"string:mallory", "string:/dev/sdz1"}},
        {"ExtendedSessionUser", {"uint32:44", "string:h", "uint32:1", "string:u", "string:p", "string:a", "string:d"}},
        {"disconnect", {"uint32:44"}},
        {"logout", {"uint32:44"}},
        {"shutdown", {}},
        {"restart", {}},
    };
    for (const auto& [member, args] : calls) {
        const BusReply reply = Call(member, args, kNobody);
        EXPECT_NE(reply.status, 0) << member;
        EXPECT_EQ(reply.err.rfind(kAccessDenied, 0), 0u) << member << ": " << reply.err;
    }
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "") << "the shutdown tool must not have run";
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"))
        << "the session keeps its state and has no user";
    EXPECT_TRUE(DaemonAlive());
}

TEST_F(TerminalServerBus, WrongArgumentTypesAreRefusedAndNothingRuns) {
    MakeSession("/usr/bin/xterm");
    const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
        {"GetSessionId", {"uint32:12"}},
        {"GetOneProgram", {}},
        {"SessionUser", {"uint32:44", "uint32:7"}},
        {"SessionUser", {"int32:44", "string:nobody"}},
        {"IsAutologin", {"string:44"}},
        {"disconnect", {"string:44"}},
        {"logout", {"int32:44"}},
        {"logout", {}},
        {"GetSessionList", {"string:"}},
    };
    for (const auto& [member, args] : calls) {
        const BusReply reply = Call(member, args);
        EXPECT_NE(reply.status, 0) << member;
        EXPECT_EQ(reply.err.rfind(kInvalidArgs, 0), 0u) << member << ": " << reply.err;
    }
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"));
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
}

TEST_F(TerminalServerBus, OtherMembersAndIntrospectionAreUnknown) {
    for (const char* member : {"Introspect", "Reboot"}) {
        const BusReply reply = Call(member);
        EXPECT_EQ(reply.err.rfind(kUnknownMethod, 0), 0u) << member << ": " << reply.err;
    }
}

TEST_F(TerminalServerBus, ASessionsUserDisconnectAndLogoutThroughTheBus) {
    MakeSession("/usr/bin/xterm");
    // Not yet logged in: disconnect leaves a started session alone.
    ASSERT_EQ(Call("disconnect", {"uint32:44"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"));

    // The user must have an account for the session to count as logged in.
    ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:nobody"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:AUTHORIZED"}).out, list_reply("      44"));
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:no such state"}).out, list_reply("      44"));

    ASSERT_EQ(Call("disconnect", {"uint32:44"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:SUSPENDED"}).out, list_reply("      44"));

    ASSERT_EQ(Call("logout", {"uint32:45"}).status, 0);  // no such station
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
    ASSERT_EQ(Call("logout", {"uint32:44"}).status, 0);
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(0));
}

TEST_F(TerminalServerBus, ShutdownAndRestartRunTheToolWithExactArguments) {
    EXPECT_EQ(Call("shutdown").status, 0);
    EXPECT_EQ(Call("restart").status, 0);
    // Arguments beyond the description are not read.
    EXPECT_EQ(Call("shutdown", {"string:-r"}).status, 0);
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "-h now\n-r now\n-h now\n");
}

TEST_F(TerminalServerBus, ALatin1ProgramTextReachesTheCallerAsUtf8) {
    MakeSession("/opt/caf\xe9");
    EXPECT_EQ(Call("GetOneProgram", {"string::12.0"}, kNobody).out, text_reply("/opt/caf\xc3\xa9"));
    EXPECT_TRUE(DaemonAlive());
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
}

}  // namespace
