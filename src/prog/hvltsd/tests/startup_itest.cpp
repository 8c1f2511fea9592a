// The real hvltsd in a private sandbox: start-up, PID file, bus names, log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

#include "bus_names.h"
#include "bus_restart.h"
#include "daemon_start.h"
#include "sandbox.h"

using namespace hvtest;

namespace {

constexpr uid_t kNobody = 65534;
// Log records are compared with this whole text, so a change to the version in the daemon's start
// line has to be made here too.
const char* const kBanner = "INFO: Halvermoot Linux Terminal Server started 3.2.2-20021";
const char* const kServiceNames[] = {kTerminalServerName, kStationServerName, kSystemServerName};

SpawnOptions as_nobody() { return {.uid = kNobody, .gid = kNobody, .env = {}, .capture_output = true}; }

class DaemonStartup : public ::testing::Test {
protected:
    int PidInFile() { return hvltsd_pid(box_); }

    // One process must hold all three names: a single name that is unowned or held by a different
    // PID makes this false.
    bool OwnsAllNames(int pid) {
        for (const char* name : kServiceNames) {
            if (box_.NamePid(name) != pid) return false;
        }
        return true;
    }

    // Starts `hvltsd -d` and waits until it serves its three names.
    Process StartForeground() {
        // The PID file is read afresh on each poll, because it appears only some time after the
        // spawn. A timeout is recorded as a failure but the process is still returned, so the
        // calling test runs on.
        Process daemon = spawn_hvltsd(box_);
        EXPECT_TRUE(wait_until([&] { return PidInFile() > 0 && OwnsAllNames(PidInFile()); }, 15s)) << daemon.Stderr();
        return daemon;
    }

    bool Logged(const std::string& ident, const std::string& message) {
        return box_.WaitForLog([&](const SyslogRecord& r) { return r.ident == ident && r.message == message; });
    }

    // Googletest builds a new fixture for each test, so no PID file, bus name or log line carries
    // over. Processes held in a test's locals are destroyed before the sandbox.
    Sandbox box_;
};

TEST_F(DaemonStartup, NonRootStartIsRefused) {
    Process p = box_.Run({Binary("hvltsd"), "-d"}, as_nobody());
    EXPECT_EQ(p.Wait(0ms), 1);
    EXPECT_EQ(p.Stderr(), "Daemon must be run as root\n");
    EXPECT_TRUE(Logged("hvltsd", "ERROR: Daemon must be run as root"));
    EXPECT_EQ(access(box_.Path("/run/hvltsd").c_str(), F_OK), -1) << "no PID file may be written";
}

// Run as nobody on purpose: were the root check first, this would end with status 1 and a message
// instead of 0 and silence.
TEST_F(DaemonStartup, HelpEndsQuietlyBeforeTheRootCheck) {
    Process p = box_.Run({Binary("hvltsd"), "-h"}, as_nobody());
    EXPECT_EQ(p.Wait(0ms), 0);
    EXPECT_EQ(p.Stdout(), "");
    EXPECT_EQ(p.Stderr(), "");
}

TEST_F(DaemonStartup, ForegroundStartServesNamesAndLogsBanner) {
    Process daemon = StartForeground();
    int pid = PidInFile();
    EXPECT_EQ(box_.ReadFile("/run/hvltsd"), std::to_string(pid) + "\n");
    EXPECT_TRUE(OwnsAllNames(pid));

    // Waiting comes first because the loop below passes without checking anything if the banner
    // has not arrived.
    ASSERT_TRUE(box_.WaitForLog([](const SyslogRecord& r) { return r.message == kBanner; }));
    for (const SyslogRecord& r : box_.Log()) {
        if (r.message != kBanner) continue;
        EXPECT_EQ(r.ident, "hvltsd");
        EXPECT_EQ(r.pid, pid);
        // The syslog.h facility constants are shifted left by three bits, while the record holds
        // the bare number: LOG_LOCAL7 is 184, and 184 >> 3 is 23.
        EXPECT_EQ(r.facility, LOG_LOCAL7 >> 3);
        EXPECT_EQ(r.severity, LOG_WARNING);
    }
    // Standard streams go to /dev/null even in the foreground.
    char target[64] = {};
    std::string fd1 = box_.Path("/proc/" + std::to_string(pid) + "/fd/1");
    // readlink adds no terminator. The zeroed array and the size less one keep the target a valid
    // string for the comparison.
    ASSERT_GT(readlink(fd1.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");

    daemon.Signal(SIGTERM);  // no handler: the daemon ends at once
    // Death by a signal is reported as 128 plus its number, so SIGTERM (15) gives 143.
    EXPECT_EQ(daemon.Wait(5s), 128 + SIGTERM);
}

TEST_F(DaemonStartup, SecondStartIsRefused) {
    Process first = StartForeground();
    std::string program = Binary("hvltsd");
    Process second = box_.Run({program, "-d"});
    EXPECT_EQ(second.Wait(0ms), 1);
    EXPECT_EQ(second.Stderr(), program + " is already running (PID " + std::to_string(PidInFile()) + ")\n");
    EXPECT_TRUE(Logged("hvltsd", "ERROR: Daemon is already running"));
    // Wait returns an empty optional while the process runs. This tests for the presence of a
    // status, so even an exit with status 0 would fail it.
    EXPECT_FALSE(first.Wait(0ms)) << "the first daemon must keep running";
}

// Either process may win, and the loser may meet a held lock or a finished PID file, so only its
// status is checked and not its message.
TEST_F(DaemonStartup, TwoStartsAtOnceLeaveOneDaemon) {
    Process a = spawn_hvltsd(box_);
    Process b = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_until([&] { return a.Wait(0ms) || b.Wait(0ms); }, 15s));
    // Both choices ask about the same process, so the references always name different ones. If
    // both had ended, `running` would be b and the last check would fail.
    Process& refused = a.Wait(0ms) ? a : b;
    Process& running = a.Wait(0ms) ? b : a;
    EXPECT_EQ(refused.Wait(0ms), 1) << refused.Stderr();
    // The loser can be refused while the winner is still claiming its names, hence a second wait.
    EXPECT_TRUE(wait_until([&] { return OwnsAllNames(PidInFile()); }, 15s));
    EXPECT_FALSE(running.Wait(0ms));
}

// StartForeground succeeds only when the PID in the file owns the bus names, so the old number
// must have been replaced by then.
TEST_F(DaemonStartup, StalePidFileDoesNotBlock) {
    box_.WriteFile("/run/hvltsd", "4242\n");  // no such process in the sandbox
    Process daemon = StartForeground();
    EXPECT_NE(PidInFile(), 4242);
    EXPECT_FALSE(daemon.Wait(0ms));
}

TEST_F(DaemonStartup, StartWhoseLockIsHeldIsRefused) {
    // Another start holds the PID file's lock and never lets go.
    ASSERT_TRUE(box_.WriteFile("/run/hvltsd", ""));
    // The flock lasts as long as this open file description. O_CLOEXEC keeps a copy of the
    // descriptor out of executed programs, where it could hold the lock on after the close below.
    const int held = open(box_.Path("/run/hvltsd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string program = Binary("hvltsd");
    // The file is empty, so no PID can cause the refusal, only the lock. The 60 s limit leaves
    // room for a start that waits a while before giving up.
    Process refused = box_.Run({program, "-d"}, {}, 60s);
    EXPECT_EQ(refused.Wait(0ms), 1);
    EXPECT_EQ(refused.Stderr(), program + " is already starting\n");
    EXPECT_TRUE(Logged("hvltsd", "ERROR: Daemon is already starting"));
    EXPECT_EQ(box_.ReadFile("/run/hvltsd"), "") << "the holder's file is left alone";
    close(held);
}

// The daemon is launched without -d, since it is the background start that has to fork.
TEST_F(DaemonStartup, FailedForkLogsAndLeavesNoPidFile) {
    std::string program = Binary("hvltsd");
    // Leak checking at exit starts a thread, which the failing fork refuses too.
    Process launcher = box_.Run({Binary("hv-failing-fork"), program}, {.env = {"ASAN_OPTIONS=detect_leaks=0"}});
    EXPECT_EQ(launcher.Wait(0ms), 1);
    EXPECT_EQ(launcher.Stderr(), program + ": can't fork.\n");
    EXPECT_TRUE(Logged("hvltsd", "ERROR: Daemon can't fork"));
    EXPECT_EQ(access(box_.Path("/run/hvltsd").c_str(), F_OK), -1) << "no PID file may be left";
}

TEST_F(DaemonStartup, NameOwnedByAnotherEndsTheStart) {
    Process first = StartForeground();
    // Taken before the unlink below, after which the file can no longer tell which process is the
    // first daemon.
    const int first_pid = PidInFile();
    // Without its PID file the second start gets as far as the bus.
    ASSERT_EQ(unlink(box_.Path("/run/hvltsd").c_str()), 0);
    Process second = spawn_hvltsd(box_);
    ASSERT_TRUE(second.Wait(60s)) << "a start without its names must end";
    EXPECT_EQ(second.Wait(0ms), 1) << second.Stderr();
    // Only the FAULT prefix and the name concerned are matched, so the rest of the message may
    // vary. rfind with position 0 is a starts-with test.
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.ident == "hvltsd" && r.message.rfind("FAULT", 0) == 0 &&
               r.message.find(std::string("Bus name ") + kTerminalServerName) != std::string::npos;
    }));
    EXPECT_TRUE(OwnsAllNames(first_pid));
    EXPECT_FALSE(first.Wait(0ms)) << "the first daemon must keep running";
}

// A bus that cannot be reached, or that refuses one of the names (an
// installation whose bus policy is missing, say), ends the start through
// the orderly stop: the bus's error by name and message, a FAULT line,
// status 1 and no PID file left behind.
struct RefusedStart {
    // Also becomes the end of the test's name, as in EndsWithTheBusErrorAndAFaultLine/NoBus, so it
    // may hold only letters, digits and underscores.
    const char* what;
    std::string extra_policy;  // restarts the bus with it; empty: no bus at all
    std::string error_name;
};
// Googletest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failure would print the parameter's raw bytes.
void PrintTo(const RefusedStart& c, std::ostream* os) { *os << c.what; }

// DaemonStartup already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class DaemonStartRefusedByBus : public DaemonStartup, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(DaemonStartRefusedByBus, EndsWithTheBusErrorAndAFaultLine) {
    // Declared before the daemon so that it is destroyed after it, and empty in the case without a
    // bus.
    std::optional<Process> bus;
    if (GetParam().extra_policy.empty()) {
        // Removing the socket's path is enough: a new connection looks it up by name and gets the
        // file-not-found error expected below.
        ASSERT_EQ(unlink(box_.Path("/run/dbus/system_bus_socket").c_str()), 0);
    } else {
        bus.emplace(restart_system_bus(box_, GetParam().extra_policy));
    }
    Process daemon = spawn_hvltsd(box_);
    ASSERT_TRUE(daemon.Wait(60s)) << "a daemon the bus refuses must end";
    EXPECT_EQ(daemon.Wait(0ms), 1) << daemon.Stderr();
    const std::string error_line = "ERROR: System bus error at start: " + GetParam().error_name + ": ";
    EXPECT_TRUE(box_.WaitForLog([&](const SyslogRecord& r) {
        // The size comparison demands text after the final colon, so an error logged with an empty
        // message does not pass.
        return r.ident == "hvltsd" && r.message.rfind(error_line, 0) == 0 && r.message.size() > error_line.size();
    })) << "the line names the error and carries its message";
    EXPECT_TRUE(Logged("hvltsd", "FAULT: The system bus refused the daemon's services: stopping"));
    EXPECT_TRUE(Logged("hvltsd", "INFO: Finished"));
    // Read only after the wait for the Finished line, so that the records of the orderly stop are
    // already there.
    for (const SyslogRecord& r : box_.Log()) EXPECT_NE(r.message, "* unexpected_handler *");
    EXPECT_FALSE(box_.Exists("/run/hvltsd")) << "no PID file may be left";
}

// NameDenied refuses just one of the three names, showing that a partial success also ends the
// start. Mandatory policy is applied last, so it overrides rules that allow the name.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DaemonStartRefusedByBus,
    ::testing::Values(
        RefusedStart{"NoBus", "", "org.freedesktop.DBus.Error.FileNotFound"},
        RefusedStart{"NameDenied",
                     R"(<policy context="mandatory"><deny own="com.Halvermoot.StationServer"/></policy>)",
                     "org.freedesktop.DBus.Error.AccessDenied"}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return std::string(info.param.what); });

TEST_F(DaemonStartup, BackgroundStartShowsProcessTitle) {
    // The launcher exits with 0 while the daemon lives on as another process, so its PID has to
    // come from the file.
    Process launcher = box_.Run({Binary("hvltsd")});
    EXPECT_EQ(launcher.Wait(0ms), 0);
    ASSERT_TRUE(wait_until([&] { return PidInFile() > 0 && OwnsAllNames(PidInFile()); }, 15s));
    std::string cmdline = box_.ReadFile("/proc/" + std::to_string(PidInFile()) + "/cmdline");
    // Arguments in /proc cmdline are separated by NUL bytes, so the cut at the first one leaves
    // the title alone.
    EXPECT_EQ(cmdline.substr(0, cmdline.find('\0')), "Halvermoot Terminal Server");
}

// No daemon is started here, so the names are free and a refusal comes from the bus policy, not
// from an existing owner.
TEST_F(DaemonStartup, NonRootClientCannotOwnTheNames) {
    for (const char* name : kServiceNames) {
        Process p =
            box_.Run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.RequestName", std::string("string:") + name, "uint32:4"},
                     as_nobody());
        EXPECT_NE(p.Wait(0ms), 0) << name;
        EXPECT_NE(p.Stderr().find("AccessDenied"), std::string::npos) << name << ": " << p.Stderr();
    }
}

}  // namespace
