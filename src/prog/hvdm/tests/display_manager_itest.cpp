// The real hvdm in a private sandbox, with the recording test module.
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <sstream>

#include "build_tree.h"
#include "dm_sandbox.h"
#include "records/identity.h"

namespace hvdm_test {
namespace {

// The test module writes a line here for each init and start, so the tests can tell which modules
// ran, with which arguments and under which pid.
constexpr const char* kCalls = "/run/HalvermootDM/dm_test.calls";
// Compared with the caller's whole error output, final newline included, so any change to the
// error name or its text shows up.
constexpr const char* kStartFailed =
    "Error com.Halvermoot.DisplayManager.Error.StartFailed: start() routine returned NULL\n";

// Prepares a sandbox with the test module installed and configured, but leaves starting hvdm to
// each test, so that a test can first change the configuration or plant files.
class DisplayManager : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "; display manager\nmodule=test\n");
    }

    // The pid that the test module recorded for the latest session on `display`.
    int SessionPid(int display) {
        // Later lines overwrite the pid, so a reused display number yields its newest session; 0
        // means that none was recorded.
        std::istringstream calls(ReadFile(kCalls));
        int pid = 0;
        for (std::string line; std::getline(calls, line);) {
            std::istringstream fields(line);
            std::string word, device, device_id, session_id, pid_field;
            int number = 0;
            // A line such as "start 5001 P-5001 5001 100 pid=123 handlers=default" matches display
            // 100 and gives 123. Fields are split at blanks, so an empty device or id would shift
            // the rest and the line would not match.
            if (fields >> word >> device >> device_id >> session_id >> number >> pid_field && word == "start" &&
                number == display && pid_field.rfind("pid=", 0) == 0) {
                pid = std::stoi(pid_field.substr(4));
            }
        }
        return pid;
    }

    // Starts a display and waits until its module reported it started.
    int StartSession(const std::string& device, const std::string& expected_id, const std::string& mode = "") {
        // The tests that use this call WatchSignals first, because the wait for DisplayStarted
        // depends on the watcher. The wait also comes before the pid is read, so that the module
        // has had time to record it.
        EXPECT_EQ(StartDisplay(device, mode), expected_id);
        EXPECT_TRUE(SawSignal("DisplayStarted", expected_id));
        // An id that does not parse becomes -1, which matches no recorded display, and the result
        // is then 0.
        return SessionPid(display_number_from_text(expected_id).value_or(-1));
    }

    // Waits until hvdm has reaped the process (a zombie still shows in /proc).
    bool Reaped(int pid) {
        return wait_until([&] { return !ProcessExists(pid); }, 10s);
    }

    // Matches the start of the message and counts what is logged at this moment, without waiting.
    // Callers therefore first wait for an event that follows the records they count.
    size_t CountInLog(const std::string& prefix) {
        auto log = box_.Log();
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const SyslogRecord& r) {
            return r.ident == "Display Manager" && r.message.rfind(prefix, 0) == 0;
        }));
    }
};

TEST_F(DisplayManager, StartAndStopEmitTheSignalsAndRunTheModule) {
    Process daemon = StartDaemon();
    WatchSignals();
    EXPECT_TRUE(Logged("Display manager load test module successfully.", LOG_INFO));
    // Equality with the whole file also shows that no session has begun yet.
    EXPECT_EQ(ReadFile(kCalls), "init " + Binary("hvdm") + " x\n") << "the default module gets hvdm's arguments";

    int session = StartSession("5001", ":100");
    // Fatal, because a pid of 0 would make the expected texts and the wait for the end
    // meaningless.
    ASSERT_GT(session, 0);
    EXPECT_NE(
        ReadFile(kCalls).find("start 5001 P-5001 5001 100 pid=" + std::to_string(session) + " handlers=default\n"),
        std::string::npos)
        << ReadFile(kCalls);
    EXPECT_TRUE(Logged("New session pid = " + std::to_string(session), LOG_INFO));
    EXPECT_TRUE(Logged("Session :100, event 7", LOG_DEBUG));

    CallResult stop = StopDisplay(":100");
    EXPECT_TRUE(stop.Ok()) << stop.err;
    EXPECT_EQ(stop.out, "");
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100"));
    EXPECT_TRUE(Reaped(session));
    // The session time is in whole seconds, so a short session may cross a second boundary; both
    // 0s and 1s are accepted below.
    std::string stopped = "Session 100 with pid " + std::to_string(session) + " has been stopped. The session time: ";
    EXPECT_TRUE(box_.WaitForLog([&](const SyslogRecord& r) {
        return r.severity == LOG_INFO && (r.message == stopped + "0s" || r.message == stopped + "1s");
    }));
    // No exit status yet means that hvdm is still running: the end of a session must not end the
    // daemon.
    EXPECT_FALSE(daemon.Wait(0ms));
}

TEST_F(DisplayManager, StoppingOneDisplayLeavesTheOthersRunning) {
    Process daemon = StartDaemon();
    WatchSignals();
    int first = StartSession("1", ":100");
    int second = StartSession("2", ":101");
    int third = StartSession("3", ":102");

    // A session process that ran hvdm's own SIGTERM handling would take the
    // displays started before it down with it.
    ASSERT_TRUE(StopDisplay(":102").Ok());
    EXPECT_TRUE(SawSignal("DisplayStopped", ":102"));
    EXPECT_TRUE(Reaped(third));
    ASSERT_TRUE(StopDisplay(":100").Ok());
    EXPECT_TRUE(Reaped(first));
    // That nothing happens cannot be waited for, so this gives a wrongly stopped session time to
    // disappear before the checks.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(ProcessExists(second));
    EXPECT_FALSE(SawSignal("DisplayStopped", ":101", 0ms));

    // Freed numbers are handed out again, lowest first.
    StartSession("4", ":100");
    StartSession("5", ":102");
    // :100 and :102 are taken again and :101 was never freed, so the next number is :103.
    EXPECT_EQ(StartDisplay("6", ""), ":103");
}

TEST_F(DisplayManager, DisplayNumberWaitsUntilTheOldSessionIsGone) {
    Process daemon = StartDaemon();
    WatchSignals();
    // The device name "linger" makes the test module stay for about a second after SIGTERM, which
    // leaves a gap between the stop request and the real end.
    int lingering = StartSession("linger", ":100");
    ASSERT_TRUE(StopDisplay(":100").Ok());
    // Its server may still hold :100, so the next display gets another number.
    EXPECT_EQ(StartDisplay("1", ""), ":101");
    // Shows that :100 was withheld while its process still lived; the lingering has to outlast the
    // StartDisplay call above.
    EXPECT_TRUE(ProcessExists(lingering));
    EXPECT_TRUE(Reaped(lingering));
    // Once the process is reaped its number is the lowest free one again, although :101 is still
    // in use.
    EXPECT_EQ(StartDisplay("2", ""), ":100");
}

TEST_F(DisplayManager, SessionsEndingTogetherAreAllReaped) {
    Process daemon = StartDaemon();
    WatchSignals();
    std::vector<int> sessions;
    for (int i = 0; i < 5; ++i) sessions.push_back(StartSession("linger", ":" + std::to_string(100 + i)));
    // Each lingers a second after SIGTERM, so they end within a few
    // milliseconds of each other and their SIGCHLDs run together.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(StopDisplay(":" + std::to_string(100 + i)).Ok());
    // Pending signals of one kind merge into one. If hvdm reaped a single child per SIGCHLD, some
    // of the five would remain as zombies and this wait would run out.
    for (int pid : sessions) EXPECT_TRUE(Reaped(pid)) << pid;
    EXPECT_EQ(StartDisplay("1", ""), ":100");
}

TEST_F(DisplayManager, StoppingTwiceOrAnUnknownDisplayAnswersEmpty) {
    Process daemon = StartDaemon();
    WatchSignals();
    int session = StartSession("1", ":100");
    // In turn: a real stop, the same stop repeated, a well-formed id that was never started, and
    // two texts that are no display id at all. All of them must be answered alike.
    for (const char* id : {":100", ":100", ":150", "garbage", ""}) {
        CallResult stop = StopDisplay(id);
        EXPECT_TRUE(stop.Ok()) << id << ": " << stop.err;
        EXPECT_EQ(stop.out, "") << id;
    }
    EXPECT_TRUE(Reaped(session));
    // The repeated stop must not add a second record for the same session.
    EXPECT_EQ(CountInLog("Session 100 with pid"), 1u);
}

TEST_F(DisplayManager, SessionThatEndsByItselfFreesItsDisplay) {
    Process daemon = StartDaemon();
    WatchSignals();
    // The device name "exit" makes the session end without any StopDisplay call; the signal and
    // the freed number must follow all the same.
    int session = StartSession("exit", ":100");
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100"));
    EXPECT_TRUE(Reaped(session));
    EXPECT_EQ(StartDisplay("1", ""), ":100");
}

TEST_F(DisplayManager, ModesSelectModulesAndFailuresLeaveNoTrace) {
    // The same test module under a second name, so that the "remotegui" mode finds a file of its
    // own and still records its calls in the same place.
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "remotegui");
    WriteFile("/usr/lib/sdm/module_broken.so", "not a shared object\n");
    InstallModule(hvtest::BuildTreePath(HVDM_REFUSING_MODULE), "refusing");
    InstallModule(hvtest::BuildTreePath(HVDM_NO_ENTRY_MODULE), "no_entry");
    Process daemon = StartDaemon();
    WatchSignals();

    // Loaded on first use, without arguments.
    StartSession("1", ":100", "remotegui");
    EXPECT_TRUE(Logged("Display manager load remotegui module successfully.", LOG_INFO));
    // The newline on both sides demands a whole line "init" without arguments. The default
    // module's line cannot match, since it carries arguments and stands at the start of the file.
    EXPECT_NE(ReadFile(kCalls).find("\ninit\n"), std::string::npos) << ReadFile(kCalls);

    // Four ways to fail: no such file, a file that is no shared object, and two modules that hvdm
    // logs as having no usable __dm_init. The caller gets the same answer for each; the log tells
    // them apart.
    for (const char* mode : {"nosuch", "broken", "refusing", "no_entry"}) {
        CallResult r = Call("StartDisplay", {"2", "P-2", "2", mode});
        EXPECT_FALSE(r.Ok()) << mode;
        EXPECT_EQ(r.err, kStartFailed) << mode;
    }
    EXPECT_TRUE(Logged("Abstract start() routine of gdm-module returned NULL (send_start_cmd)", LOG_ERR));
    EXPECT_TRUE(Logged("Module refusing has no usable __dm_init", LOG_ERR));
    EXPECT_TRUE(Logged("Module no_entry has no usable __dm_init", LOG_ERR));

    // StartDisplay_RemoteGUI takes the default module; no slot was lost above.
    CallResult remote = Call("StartDisplay_RemoteGUI", {"3", "P-3", "3"});
    EXPECT_TRUE(remote.Ok()) << remote.err;
    // The first text after any leading blanks must be ":101". Display :100 belongs to the session
    // started above, so this also proves that the four failures used up no number.
    EXPECT_EQ(remote.out.find(":101"), remote.out.find_first_not_of(" ")) << remote.out;

    // StartDisplay takes four arguments; with the mode left out, the call must be refused as
    // malformed rather than fall back to the default module.
    CallResult three = Call("StartDisplay", {"4", "P-4", "4"});
    EXPECT_FALSE(three.Ok());
    EXPECT_NE(three.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << three.err;
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.severity == LOG_ERR && r.message.rfind("StartDisplay handler has failed: ", 0) == 0;
    }));
}

TEST_F(DisplayManager, ModuleNameWithAPathIsRefusedBeforeLoading) {
    // Were the name used as it comes, "../planted/x" would load this copy:
    // "/usr/lib/sdm/module_../planted/x.so" with a folder "module_.." in place.
    InstallModuleAt(hvtest::BuildTreePath(HVDM_TEST_MODULE), "/usr/lib/sdm/planted/x.so");
    // Each folder named in a path must exist for the path to resolve. Without this one, loading
    // would fail by itself and the test would pass even if the name were not checked.
    mkdir(box_.Path("/usr/lib/sdm/module_..").c_str(), 0755);
    InstallModuleAt(hvtest::BuildTreePath(HVDM_TEST_MODULE), "/tmp/module_evil.so");
    Process daemon = StartDaemon();

    for (const char* mode : {"../planted/x", "/tmp/module_evil", "../../../tmp/module_evil", ".."}) {
        CallResult r = Call("StartDisplay", {"1", "P-1", "1", mode});
        EXPECT_EQ(r.err, kStartFailed) << mode;
    }
    // The error reply is the same as for a missing module, so the log count is what shows that
    // each of the four names was stopped by the name check.
    EXPECT_EQ(CountInLog("Module name refused"), 4u);
    EXPECT_EQ(ReadFile(kCalls), "init " + Binary("hvdm") + " x\n") << "nothing else may have been loaded";
    // The refused starts must not have used up a display number either.
    EXPECT_EQ(StartDisplay("1", ""), ":100");
}

TEST_F(DisplayManager, ConfiguredModuleWithAPathEndsTheStart) {
    WriteFile("/etc/halvermoot/dm.conf", "module=../planted/x\n");
    InstallModuleAt(hvtest::BuildTreePath(HVDM_TEST_MODULE), "/usr/lib/sdm/planted/x.so");
    mkdir(box_.Path("/usr/lib/sdm/module_..").c_str(), 0755);
    // Run directly instead of through StartDaemon, because this hvdm is expected to end with
    // status 1 and not to come up.
    Process daemon = box_.Run({Binary("hvdm"), "x"});
    EXPECT_EQ(daemon.Wait(0ms), 1);
    EXPECT_TRUE(Logged("Module name refused: not a plain name", LOG_ERR));
    // The planted copy would have written its init line here, so the absence of the file shows
    // that it was not loaded.
    EXPECT_FALSE(Exists(kCalls));
}

TEST_F(DisplayManager, SecondDaemonIsRefused) {
    Process first = StartDaemon();
    std::string program = Binary("hvdm");
    Process second = box_.Run({program, "x"});
    EXPECT_EQ(second.Wait(0ms), 1);
    // The message names the program as it was started and the pid of the first daemon, which
    // DaemonPid still reports.
    EXPECT_EQ(second.Stderr(), program + " is already running (PID " + std::to_string(DaemonPid()) + ")\n");
    EXPECT_FALSE(first.Wait(0ms));
    // The refused start must not have taken the bus name away from the running daemon.
    EXPECT_EQ(box_.NamePid(kDisplayManagerBusName), DaemonPid());
}

TEST_F(DisplayManager, NonRootStartIsRefused) {
    Process p = box_.Run({Binary("hvdm"), "x"}, {.uid = kNobody, .gid = kNobody, .env = {}, .capture_output = true});
    EXPECT_EQ(p.Wait(0ms), 1);
    EXPECT_EQ(p.Stderr(), "Daemon must be run as root\n");
    // The refusal has to come before any pid is recorded.
    EXPECT_EQ(DaemonPid(), 0);
}

TEST_F(DisplayManager, CrashSignalsPrintABacktraceAndEnd) {
    for (int sig : {SIGSEGV, SIGABRT}) {
        // Each signal ends its daemon, so every round needs a new one.
        Process daemon = StartDaemon();
        daemon.Signal(sig);
        // A normal exit with status 1, not a death by the signal: the handler prints and then ends
        // the process itself.
        EXPECT_EQ(daemon.Wait(10s), 1) << sig;
        std::string out = daemon.Stdout();
        // The output has to begin with this text; for SIGSEGV, which is 11 on Linux, the first
        // line is "Signal: 11".
        EXPECT_EQ(out.rfind("Signal: " + std::to_string(sig) + "\nbacktrace() returned ", 0), 0u) << out;
        EXPECT_NE(out.find("\n----------------------------------------\n"), std::string::npos) << out;
    }
}

TEST_F(DisplayManager, NonRootIsRefusedByTheBus) {
    Process daemon = StartDaemon();
    SpawnOptions nobody{.uid = kNobody, .gid = kNobody, .env = {}, .capture_output = true};
    for (const char* member : {"StartDisplay", "StopDisplay", "StartDisplay_RemoteGUI"}) {
        // The arguments are fitted to each member: four for StartDisplay, one for StopDisplay,
        // three for StartDisplay_RemoteGUI. A refusal then comes from the access rules and not
        // from a wrong signature.
        std::vector<std::string> args = {"1", "P-1", "1", ""};
        if (std::string(member) == "StopDisplay") args = {":100"};
        if (std::string(member) == "StartDisplay_RemoteGUI") args.pop_back();
        CallResult r = Call(member, args, nobody);
        EXPECT_FALSE(r.Ok()) << member;
        EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << member << r.err;
    }
    // Owning the name would let another user answer hvdm's clients, so asking the bus for it must
    // be refused too.
    Process own =
        box_.Run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.RequestName", "string:com.Halvermoot.DisplayManager", "uint32:4"},
                 nobody);
    EXPECT_NE(own.Stderr().find("AccessDenied"), std::string::npos) << own.Stderr();
    // The file may exist, since loading the default module writes an init line; what must be
    // missing is a start.
    EXPECT_FALSE(Exists(kCalls) && ReadFile(kCalls).find("start") != std::string::npos);
}

// A listener takes DisplayStarted as "the X server is up": a user must not
// be able to forge it (or DisplayStopped) for anyone.
TEST_F(DisplayManager, SignalsFromAnyoneButRootAreNotDelivered) {
    // No hvdm runs in this test, so every display signal the watcher sees was sent by the calls
    // below.
    WatchSignals();
    SpawnOptions nobody{.uid = kNobody, .gid = kNobody, .env = {}, .capture_output = true};
    auto send_signal = [&](const std::string& member, const std::string& display_id, const SpawnOptions& who) {
        Process p = box_.Run({"dbus-send", "--system", "--type=signal", "/com/Halvermoot/DisplayManager",
                              "com.Halvermoot.DisplayManager." + member, "string:" + display_id},
                             who);
        // A signal has no reply, so status 0 tells that it was sent, not that anyone received it.
        EXPECT_EQ(p.Wait(0ms), 0) << p.Stderr();
    };
    send_signal("DisplayStarted", ":150", nobody);
    send_signal("DisplayStopped", ":151", nobody);
    // Root's signals are delivered, and after the forged ones were handled.
    send_signal("DisplayStarted", ":152", {});
    send_signal("DisplayStopped", ":152", {});
    ASSERT_TRUE(SawSignal("DisplayStarted", ":152"));
    ASSERT_TRUE(SawSignal("DisplayStopped", ":152"));
    EXPECT_EQ(watcher_->Stdout().find(":150"), std::string::npos) << watcher_->Stdout();
    EXPECT_EQ(watcher_->Stdout().find(":151"), std::string::npos) << watcher_->Stdout();
}

TEST_F(DisplayManager, IntrospectDescribesTheInterface) {
    Process daemon = StartDaemon();
    Process p = box_.Run({"dbus-send", "--system", "--print-reply=literal", "--dest=com.Halvermoot.DisplayManager",
                          "/com/Halvermoot/DisplayManager", "org.freedesktop.DBus.Introspectable.Introspect"});
    ASSERT_EQ(p.Wait(0ms), 0) << p.Stderr();
    std::string xml = p.Stdout();
    EXPECT_NE(xml.find("\"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\""), std::string::npos);
    // The order counts: each text is searched for after the end of the one before. The argument
    // lines would otherwise match in any method, and this ties "display-id" to a place after
    // StartDisplay.
    std::vector<std::string> in_order = {
        "<interface name=\"com.Halvermoot.DisplayManager\">",
        "<method name=\"StartDisplay\">",
        "<arg name=\"device-id\" type=\"s\" direction=\"in\"/>",
        "<arg name=\"mode\" type=\"s\" direction=\"in\"/>",
        "<arg name=\"display-id\" type=\"s\" direction=\"out\"/>",
        "<method name=\"StartDisplay_RemoteGUI\">",
        "<method name=\"StopDisplay\">",
        "<signal name=\"DisplayStopped\">",
        "<signal name=\"DisplayStarted\">",
        "<interface name=\"org.freedesktop.DBus.Introspectable\">",
        "<method name=\"Introspect\">",
        "<arg name=\"data\" type=\"s\" direction=\"out\"/>",
    };
    size_t at = 0;
    for (const std::string& part : in_order) {
        size_t found = xml.find(part, at);
        // Fatal, because going on from npos would give the next search a meaningless start.
        ASSERT_NE(found, std::string::npos) << part << "\n" << xml;
        at = found + part.size();
    }
}

TEST_F(DisplayManager, TermStopsEverySessionAndEnds) {
    Process daemon = StartDaemon();
    WatchSignals();
    int first = StartSession("1", ":100");
    int second = StartSession("2", ":101");
    // The signal goes to hvdm alone; the sessions must end because hvdm stops them before it exits
    // with 0.
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(10s), 0);
    EXPECT_TRUE(SawSignal("DisplayStopped", ":100"));
    EXPECT_TRUE(SawSignal("DisplayStopped", ":101"));
    EXPECT_TRUE(wait_until([&] { return !ProcessExists(first) && !ProcessExists(second); }, 10s));
    // The prefix covers both "Session 100 with pid" and "Session 101 with pid". The module's event
    // lines read "Session :100" and do not count.
    EXPECT_EQ(CountInLog("Session 10"), 2u);
}

TEST_F(DisplayManager, WithoutConfigurationTheSystemDisplayManagerDecides) {
    // SetUp wrote this file; with it gone, the choice falls to the system's default display
    // manager.
    std::remove(box_.Path("/etc/halvermoot/dm.conf").c_str());
    // No module belongs to xdm, so hvdm has nothing to load and must end with status 1.
    WriteFile("/etc/X11/default-display-manager", "/usr/sbin/xdm\n");
    Process refused = box_.Run({Binary("hvdm"), "x"});
    EXPECT_EQ(refused.Wait(0ms), 1);
    EXPECT_TRUE(Logged("Invalid configuration file. ", LOG_ERR));

    // lightdm maps to the module name xdmcp, so the test module is installed under that name to be
    // found.
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "xdmcp");
    WriteFile("/etc/X11/default-display-manager", "/usr/sbin/lightdm\n");
    Process daemon = StartDaemon();
    EXPECT_TRUE(Logged("Display manager load xdmcp module successfully.", LOG_INFO));
}

TEST_F(DisplayManager, BackgroundStartLogsToItsFileAndShowsItsTitle) {
    // Without the "x" argument hvdm goes to the background, and the process started here ends with
    // 0 while the daemon lives on.
    Process launcher = box_.Run({Binary("hvdm")});
    EXPECT_EQ(launcher.Wait(0ms), 0) << launcher.Stderr();
    ASSERT_TRUE(wait_until([&] { return DaemonPid() > 0 && box_.NamePid(kDisplayManagerBusName); }, 15s));
    // The arguments in cmdline are separated by null bytes, so the text up to the first one is the
    // title that process listings show.
    std::string cmdline = ReadFile("/proc/" + std::to_string(DaemonPid()) + "/cmdline");
    EXPECT_EQ(cmdline.substr(0, cmdline.find('\0')), "Halvermoot Display Manager");
    char target[128] = {};
    // readlink adds no terminator. The zeroed buffer and the one byte held back keep the target a
    // valid string.
    ASSERT_GT(readlink(box_.Path("/proc/" + std::to_string(DaemonPid()) + "/fd/2").c_str(), target, sizeof target - 1),
              0);
    EXPECT_STREQ(target, "/var/log/dm.log");
    EXPECT_TRUE(Exists("/run/HalvermootDM"));
}

// The caller of a background start learns whether the daemon came up, and
// the PID file names a running daemon or is gone.
TEST_F(DisplayManager, BackgroundStartReportsALateFailureAndLeavesNoPidFile) {
    WriteFile("/etc/halvermoot/dm.conf", "module=nosuch\n");
    Process failed = box_.Run({Binary("hvdm")});
    EXPECT_EQ(failed.Wait(0ms), 1) << "the module is loaded after the fork";
    EXPECT_FALSE(Exists("/run/display-manager")) << "no empty PID file";

    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    Process launcher = box_.Run({Binary("hvdm")});
    ASSERT_EQ(launcher.Wait(0ms), 0) << launcher.Stderr();
    const int pid = DaemonPid();
    ASSERT_GT(pid, 0) << "written before the launcher returned";
    // Checked without waiting, because a launcher that returned too early would be hidden by a
    // retry.
    EXPECT_EQ(box_.NamePid("com.Halvermoot.DisplayManager"), pid) << "serving before the launcher returned";
    ASSERT_EQ(box_.Run({"kill", "-TERM", std::to_string(pid)}).Wait(0ms), 0);
    EXPECT_TRUE(wait_until([&] { return !Exists("/run/display-manager"); }, 10s)) << "removed at the orderly end";
}

// An X server from before a restart may still hold a number: a lock file
// that names a live process keeps the number out of use, a stale one not.
TEST_F(DisplayManager, DisplayNumberWithALiveXLockIsSkipped) {
    // Process 1 is alive, so :100 is skipped. The second lock names 999999, which is taken to be
    // no running process, so :101 counts as free and the next display gets :102.
    WriteFile("/tmp/.X100-lock", "         1\n");
    WriteFile("/tmp/.X101-lock", "    999999\n");
    Process daemon = StartDaemon();
    WatchSignals();
    StartSession("1", ":101");
    StartSession("2", ":102");
}

TEST_F(DisplayManager, ForegroundStartWritesNoLogFile) {
    // StartDaemon passes "x", as the recorded init line in the first test shows, and so hvdm stays
    // in the foreground. The background start above is the counterpart that does write the log
    // file.
    Process daemon = StartDaemon();
    EXPECT_FALSE(Exists("/var/log/dm.log"));
}

}  // namespace
}  // namespace hvdm_test
