// com.Halvermoot.TerminalServer of the real hvltsd in a private sandbox,
// called through dbus-send as root and as an unprivileged user.
#include "config/autologin.h"
#include "terminal_server_fixture.h"

using namespace hvtest;

namespace {

using TerminalServerBus = TerminalServerFixture;

// These are the starts of what dbus-send prints on its error output. Most checks compare only this
// prefix and leave the message after it free.
constexpr const char* kAccessDenied = "Error org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kInvalidArgs = "Error org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownMethod = "Error org.freedesktop.DBus.Error.UnknownMethod";

// These three build the output of dbus-send in its literal form, which the tests compare character
// by character. uint_reply(44) is three spaces, "uint32 44" and a line end.
std::string uint_reply(unsigned value) { return "   uint32 " + std::to_string(value) + "\n"; }
// Unlike the number form, a text is followed by no line end.
std::string text_reply(const std::string& text) { return "   " + text; }
// The items bring their own indentation and are followed directly by the closing bracket, without
// a line end between them. An empty text gives the empty array.
std::string list_reply(const std::string& items) { return "   array [\n" + items + "   ]\n"; }

// What a caller hears: an answer, or (kRefused) AccessDenied.
constexpr const char* kRefused = "refused";

// One call that is made with the same arguments by both callers, and what each of them must hear.
struct OpenCall {
    std::string member;
    std::vector<std::string> args;
    std::string reply;         // to root
    std::string nobody_reply;  // to a user who has no session
};

TEST_F(TerminalServerBus, OpenMembersServeEveryUserOnlyWhatIsTheirs) {
    MakeSession("/usr/bin/xterm");
    // The session is on display 12 and belongs to station 44. GetSessionId finds it with or
    // without a host name and with or without the screen, but a text without the colon finds
    // nothing and gives 0. GetOneProgram gives root an empty text for ":12", where the screen is
    // left out. An unprivileged user gets an empty list from GetSessionList, not a refusal.
    const OpenCall calls[] = {
        {"GetSessionId", {"string::12.0"}, uint_reply(44), uint_reply(44)},
        {"GetSessionId", {"string:host:12"}, uint_reply(44), uint_reply(44)},
        {"GetSessionId", {"string::3.0"}, uint_reply(0), uint_reply(0)},  // no session there
        {"GetSessionId", {"string:12.0"}, uint_reply(0), uint_reply(0)},
        {"GetOneProgram", {"string::12.0"}, text_reply("/usr/bin/xterm"), kRefused},
        {"GetOneProgram", {"string::12"}, text_reply(""), kRefused},  // the strict form needs the screen
        {"GetOneProgram", {"string::3.0"}, text_reply(""), kRefused},
        {"GetSessionList", {"string:", "string:STARTED"}, list_reply("      44"), list_reply("")},
        {"GetSessionList", {"string:", "string:AUTHORIZED"}, list_reply(""), list_reply("")},
        {"GetSessionList", {"string:bob", "string:STARTED"}, list_reply(""), list_reply("")},
        {"IsAutologin", {"uint32:44"}, text_reply(""), kRefused},
        {"IsAutologin", {"uint32:9"}, text_reply(""), kRefused},
    };
    for (uid_t uid : {uid_t{0}, kNobody}) {
        for (const OpenCall& c : calls) {
            const BusReply reply = Call(c.member, c.args, uid);
            const std::string& expected = uid == 0 ? c.reply : c.nobody_reply;
            // The marker cannot be mistaken for a real answer, because each expected output starts
            // with three spaces.
            if (expected == kRefused) {
                EXPECT_NE(reply.status, 0) << c.member << " as " << uid;
                EXPECT_EQ(reply.err.rfind(kAccessDenied, 0), 0u) << c.member << " as " << uid << ": " << reply.err;
                continue;
            }
            EXPECT_EQ(reply.status, 0) << c.member << " as " << uid << ": " << reply.err;
            // Reading the first argument is allowed because each row has at least one.
            EXPECT_EQ(reply.out, expected) << c.member << " " << c.args[0] << " as " << uid;
        }
    }
}

// Each look-up that tells of a station's automatic log-in user or kiosk
// program, as root, as the user of the session on display 12 and as
// another user: the session's user is known by its account, not by any
// argument or by being the automatic user.
TEST_F(TerminalServerBus, SessionLookUpsTellOnlyRootAndTheSessionsUser) {
    // The callers are told apart by uid while the session's user is set by name, so the daemon has
    // to bring the two together through the account.
    constexpr uid_t kAlice = 1001;
    constexpr uid_t kBob = 1002;
    MakeSession("/usr/bin/xterm");
    AutologinPaths paths;
    // box_.Path gives the sandbox's folders as the test process reaches them from outside. The
    // setting thus lands where the daemon in the sandbox looks, under "P-44" for station 44.
    paths.config_dir = box_.Path("/etc/halvermoot");
    paths.runtime_dir = box_.Path("/run/lts");
    autologin_set_user("P-44", "alice", paths);

    // One call and the answer for each of the three callers: root, the user who will own the
    // session, and a user who never does.
    struct Row {
        std::string member;
        std::vector<std::string> args;
        std::string root, alice, bob;
    };
    // Before anyone logs in at station 44, alice is only its automatic user.
    const Row before[] = {
        {"IsAutologin", {"uint32:44"}, text_reply("alice"), kRefused, kRefused},
        {"GetOneProgram", {"string::12.0"}, text_reply("/usr/bin/xterm"), kRefused, kRefused},
        {"GetSessionList", {"string:", "string:STARTED"}, list_reply("      44"), list_reply(""), list_reply("")},
    };
    // Once alice is the session's user she hears what root hears about station 44, and bob still
    // hears nothing. Stations 9 and 0 are refused to her just as station 44 is to bob, so a
    // refusal does not tell whether a station exists. A state name that is not known still lists
    // her session, while asking for bob's sessions gives an empty list even to root.
    const Row after[] = {
        {"IsAutologin", {"uint32:44"}, text_reply("alice"), text_reply("alice"), kRefused},
        {"IsAutologin", {"uint32:9"}, text_reply(""), kRefused, kRefused},  // no such station
        {"IsAutologin", {"uint32:0"}, text_reply(""), kRefused, kRefused},
        {"GetOneProgram", {"string::12.0"}, text_reply("/usr/bin/xterm"), text_reply("/usr/bin/xterm"), kRefused},
        {"GetOneProgram", {"string:host:12.0"}, text_reply("/usr/bin/xterm"), text_reply("/usr/bin/xterm"), kRefused},
        {"GetOneProgram", {"string::3.0"}, text_reply(""), kRefused, kRefused},  // no session there
        {"GetSessionList",
         {"string:alice", "string:AUTHORIZED"},
         list_reply("      44"),
         list_reply("      44"),
         list_reply("")},
        {"GetSessionList",
         {"string:alice", "string:no such state"},
         list_reply("      44"),
         list_reply("      44"),
         list_reply("")},
        {"GetSessionList", {"string:bob", "string:AUTHORIZED"}, list_reply(""), list_reply(""), list_reply("")},
    };
    const auto check = [&](const Row& row) {
        // Only the first pair spells out its type; the braces after it are converted to that same
        // type.
        for (const auto& [uid, expected] : {std::pair{uid_t{0}, row.root}, {kAlice, row.alice}, {kBob, row.bob}}) {
            const BusReply reply = Call(row.member, row.args, uid);
            if (expected == kRefused) {
                EXPECT_NE(reply.status, 0) << row.member << " " << row.args[0] << " as " << uid;
                // The whole message is compared here, not just its start, so a refusal that reads
                // differently for a missing station would fail.
                EXPECT_EQ(reply.err, std::string(kAccessDenied) + ": Only root or the session's user may ask this\n")
                    << row.member << " " << row.args[0] << " as " << uid;
                // A refused caller must not receive part of the answer next to the error.
                EXPECT_EQ(reply.out, "") << row.member << " as " << uid;
                continue;
            }
            EXPECT_EQ(reply.status, 0) << row.member << " as " << uid << ": " << reply.err;
            EXPECT_EQ(reply.out, expected) << row.member << " " << row.args[0] << " as " << uid;
        }
    };
    // These rows have to run before the log-in below, which turns alice's refusals into answers.
    for (const Row& row : before) check(row);
    // Makes alice the user of the session, after which it is listed as AUTHORIZED.
    ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:alice"}).status, 0);
    for (const Row& row : after) check(row);
    // Uid 1002 is bob. The refusal must be logged with the member and the caller, and the test
    // waits for the entry instead of expecting it to be there already.
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.message.find("TerminalServer.IsAutologin refused to uid 1002") != std::string::npos;
    }));
    EXPECT_TRUE(DaemonAlive());
}

TEST_F(TerminalServerBus, HostMembersRefuseAnUnprivilegedCallerAndChangeNothing) {
    MakeSession("/usr/bin/xterm");
    // Several calls name the real station 44, so one that got through would show in the session
    // list checked at the end.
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
    // A logout that got through would have removed the session, and a SessionUser call would have
    // given it a user. Finding it as STARTED under the empty user name rules out both.
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"))
        << "the session keeps its state and has no user";
    EXPECT_TRUE(DaemonAlive());
}

TEST_F(TerminalServerBus, WrongArgumentTypesAreRefusedAndNothingRuns) {
    MakeSession("/usr/bin/xterm");
    // The calls are made as root, so the check of the caller cannot be what refuses them. The rows
    // cover a wrong type, a missing argument and a signed number in place of an unsigned one:
    // int32:44 is refused although the value would fit.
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
    // The list still holds station 44 as STARTED, so none of the refused disconnect, logout and
    // SessionUser calls took effect.
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"));
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
}

TEST_F(TerminalServerBus, OtherMembersAndIntrospectionAreUnknown) {
    // "Introspect" is asked here as a member of the TerminalServer interface itself; the standard
    // interface is tried further down.
    for (const char* member : {"Introspect", "Reboot"}) {
        const BusReply reply = Call(member);
        EXPECT_EQ(reply.err.rfind(kUnknownMethod, 0), 0u) << member << ": " << reply.err;
    }
    // Each of the daemon's objects serves its own interface and no other,
    // not even the standard introspection.
    for (const char* service : {"TerminalServer", "StationServer", "SystemServer"}) {
        const std::string name = std::string("com.Halvermoot.") + service;
        // Call() fixes the destination and the interface, so this command is built by hand. It
        // runs as root, which keeps a refusal of the caller from hiding the answer.
        const BusReply reply =
            RunAs({"dbus-send", "--system", "--print-reply", "--reply-timeout=20000", "--dest=" + name,
                   "/com/Halvermoot/" + std::string(service), "org.freedesktop.DBus.Introspectable.Introspect"},
                  0);
        EXPECT_NE(reply.status, 0) << service << ": " << reply.out;
        EXPECT_EQ(reply.err.rfind(kUnknownMethod, 0), 0u) << service << ": " << reply.err;
    }
    EXPECT_TRUE(DaemonAlive());
}

// Takes one session through its states in order: STARTED, AUTHORIZED once it has a user, SUSPENDED
// after a disconnect, and gone after a logout. Each step relies on the one before.
TEST_F(TerminalServerBus, ASessionsUserDisconnectAndLogoutThroughTheBus) {
    MakeSession("/usr/bin/xterm");
    // Not yet logged in: disconnect leaves a started session alone.
    ASSERT_EQ(Call("disconnect", {"uint32:44"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:", "string:STARTED"}).out, list_reply("      44"));

    // The user must have an account for the session to count as logged in.
    ASSERT_EQ(Call("SessionUser", {"uint32:44", "string:nobody"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:AUTHORIZED"}).out, list_reply("      44"));
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:no such state"}).out, list_reply("      44"));

    // The same call that changed nothing above now suspends the session, because it has a
    // logged-in user.
    ASSERT_EQ(Call("disconnect", {"uint32:44"}).status, 0);
    EXPECT_EQ(Call("GetSessionList", {"string:nobody", "string:SUSPENDED"}).out, list_reply("      44"));

    // A logout of a station without a session still succeeds, and the look-up after it shows that
    // station 44 was not hit in its place.
    ASSERT_EQ(Call("logout", {"uint32:45"}).status, 0);  // no such station
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
    ASSERT_EQ(Call("logout", {"uint32:44"}).status, 0);
    // 0 is the answer for a display without a session, so the logout has freed display 12.
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(0));
}

TEST_F(TerminalServerBus, ShutdownAndRestartRunTheToolWithExactArguments) {
    EXPECT_EQ(Call("shutdown").status, 0);
    EXPECT_EQ(Call("restart").status, 0);
    // Arguments beyond the description are not read.
    EXPECT_EQ(Call("shutdown", {"string:-r"}).status, 0);
    // The record is read right after the last reply, so the test also needs the tool to have
    // finished before the daemon answers. Had the extra "-r" been passed on, the third line would
    // not be "-h now".
    EXPECT_EQ(box_.ReadFile(kShutdownRecord), "-h now\n-r now\n-h now\n");
}

TEST_F(TerminalServerBus, ALatin1ProgramTextReachesTheCallerAsUtf8) {
    // The byte E9 is é in Latin-1 and is not valid UTF-8 on its own, while D-Bus allows only UTF-8
    // in its strings. The daemon has to convert it: E9 becomes the two bytes C3 A9.
    MakeSession("/opt/caf\xe9");
    EXPECT_EQ(Call("GetOneProgram", {"string::12.0"}).out, text_reply("/opt/caf\xc3\xa9"));
    EXPECT_TRUE(DaemonAlive());
    EXPECT_EQ(Call("GetSessionId", {"string::12.0"}).out, uint_reply(44));
}

}  // namespace
