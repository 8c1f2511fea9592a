// The session folder modules run for real: hv-pam-harness, a child of the
// test inside the sandbox, opens and closes a session through pam_wrapper,
// so the mount namespace a module makes is the harness's own. The daemon is
// the real hvltsd with a device session; the harness's "run=" steps look at
// the session's view of the file system from inside that namespace.
#include <grp.h>
#include <gtest/gtest.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "pam_harness.h"
#include "temp_dir.h"
#include "terminal_session_fixture.h"

using namespace hvtest;
namespace fs = std::filesystem;

namespace {

// The device session: station id 4936 on display 100.
constexpr const char* kTerminalDisplay = "DISPLAY=:100";
// No terminal session has this display, so the tests expect the modules to treat it as session 0.
constexpr const char* kHostDisplay = "DISPLAY=:0";
// These ids must match the accounts in the sandbox's /etc/passwd. The tests use the same number
// for the user's group.
constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;
// The output of a "run=" step lands in run.outputs, which counts such steps alone: with
// "open_session" in front, this step is results[1] but outputs[0].
constexpr const char* kMountinfo = "run=cat /proc/self/mountinfo";
constexpr const char* kNamespace = "run=readlink /proc/self/ns/mnt";

using Results = std::vector<std::pair<std::string, int>>;

// The root (inside its file system) of the topmost mount on `point`.
std::optional<std::string> mount_root(const std::string& mountinfo, const std::string& point) {
    std::istringstream lines(mountinfo);
    std::optional<std::string> root;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, this_root, this_point;
        fields >> id >> parent >> device >> this_root >> this_point;
        // Later lines win because a newer mount covers an older one. The root is relative to its
        // own file system, so /tmp/.tmp-4936-1 bound on /tmp reads "/.tmp-4936-1", and a plain
        // mount reads "/". With nothing mounted on `point` the answer stays nullopt.
        if (this_point == point) root = this_root;
    }
    return root;
}

// What the tests compare of a path: kind, permission bits and owner. The default value doubles as
// the answer for a path that does not exist.
struct FolderState {
    bool is_folder = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const FolderState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FolderState& s) {
    // The mode prints in octal, and the stream must go back to decimal before the ids.
    return out << (s.is_folder ? "folder " : "no folder ") << std::oct << s.mode << std::dec << " " << s.uid << ":"
               << s.gid;
}

// Gives the tests two views of one file system. Session runs a module in the harness and returns
// what its steps saw from within the session's namespace; State, Names and SandboxRun look from
// outside it. A binding should show in the first view alone, while the folders a module makes on
// disk show in both.
class SessionFolders : public TerminalSessionTest {
protected:
    // Builds a service with this module as its one session line, so the result of an entry is the
    // module's own. The modules learn their session from `display`, passed as an environment
    // variable and not as a PAM item.
    PamHarnessRun Session(const std::string& module, std::vector<std::string> entries, const char* display,
                          const char* user = "alice") {
        PamHarnessCall call{.service_text = "session required " + module + "\n",
                            .entries = std::move(entries),
                            .user = user,
                            // pam_syslog to the sandbox's log, levels and all
                            .env = {display, "PAM_WRAPPER_USE_SYSLOG=1"}};
        return run_pam_harness(box_, call);
    }

    // The path must not exist yet, since create_directories returns false when it makes nothing.
    // The mode is set last: creation is subject to the umask, and a change of owner can clear
    // special bits. Parents made on the way stay root's.
    void MakeFolder(const std::string& inside, mode_t mode, uid_t owner) {
        ASSERT_TRUE(fs::create_directories(box_.Path(inside))) << inside;
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(box_.Path(inside).c_str(), mode), 0);
    }

    FolderState State(const std::string& inside) {
        struct stat info;
        // lstat keeps a link from passing for the folder it points at, which the tests with links
        // depend on.
        if (lstat(box_.Path(inside).c_str(), &info) != 0) return {};
        return {S_ISDIR(info.st_mode), info.st_mode & 07777, info.st_uid, info.st_gid};
    }

    std::vector<std::string> Names(const std::string& inside) {
        std::vector<std::string> names;
        std::error_code ignored;
        // With the error code, a missing folder gives an empty list instead of an exception. Names
        // with a leading dot are included, and sorting makes up for the unspecified order of the
        // iterator.
        for (const auto& entry : fs::directory_iterator(box_.Path(inside), ignored)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A line of the modules' (with `text` in it) at that level.
    bool ModuleLogged(const std::string& text, int severity) {
        return box_.WaitForLog(
            [&](const SyslogRecord& r) { return r.message.find(text) != std::string::npos && r.severity == severity; });
    }

    std::string SandboxRun(const std::string& command) { return box_.Run({"sh", "-c", command}).Stdout(); }
};

const FolderState kUsersFolder{true, 0700, kAlice, kAlice};

// ---- pam_sessiontmp ----

TEST_F(SessionFolders, TmpBindsAFreshFolderOfTheUserInTheSessionOnly) {
    StartDeviceSession();
    // The mount table is read twice, while the session is open and after its close, so outputs[0]
    // and outputs[1] are the two states to compare.
    const PamHarnessRun run = Session(hvtest::BuildTreePath(HV_PAM_SESSIONTMP),
                                      {"open_session", kMountinfo, "close_session", kMountinfo}, kTerminalDisplay);
    ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}, {"close_session", 0}, {"run", 0}}))
        << run.out << run.err;
    EXPECT_EQ(mount_root(run.outputs[0], "/tmp"), "/.tmp-4936-1") << run.outputs[0];
    // The root "/" is the sandbox's own /tmp mount, which shows again once the binding on top of
    // it is gone.
    EXPECT_EQ(mount_root(run.outputs[1], "/tmp"), "/") << "close unmounts /tmp";
    EXPECT_EQ(mount_root(SandboxRun("cat /proc/self/mountinfo"), "/tmp"), "/") << "the host never sees it";
    // Close removes the binding but not the folder, which is still on disk here with its owner and
    // mode.
    EXPECT_EQ(State("/tmp/.tmp-4936-1"), kUsersFolder);
    EXPECT_TRUE(ModuleLogged("Creating fake tmp for session 4936", LOG_INFO));
    EXPECT_TRUE(ModuleLogged("Successfully created fake mountpoint for /tmp!", LOG_ERR));
}

// Whatever another user left at the first name, the session goes on with
// the next one and leaves that thing alone.
TEST_F(SessionFolders, TmpTakesTheNextNameWhenTheFirstIsTaken) {
    StartDeviceSession();
    struct Case {
        const char* what;
        std::function<void(const std::string&)> occupy;
    };
    // The dangling link is the subtle case: a check that follows links would call the name free,
    // and creating through it would make /tmp/nowhere.
    const Case cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a file of another user",
         [](const std::string& path) {
             write_text(path, "mine");
             ASSERT_EQ(chown(path.c_str(), kBob, kBob), 0);
         }},
        {"a dangling link", [](const std::string& path) { fs::create_symlink("/tmp/nowhere", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are cleared because the folder of the previous round stays on disk; with "-2"
        // still taken, the module could not settle on it again.
        for (const char* name : {"/tmp/.tmp-4936-1", "/tmp/.tmp-4936-2"}) fs::remove_all(box_.Path(name));
        c.occupy(box_.Path("/tmp/.tmp-4936-1"));
        const FolderState occupied = State("/tmp/.tmp-4936-1");
        const PamHarnessRun run =
            Session(hvtest::BuildTreePath(HV_PAM_SESSIONTMP), {"open_session", kMountinfo}, kTerminalDisplay);
        ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}})) << run.err;
        EXPECT_EQ(mount_root(run.outputs[0], "/tmp"), "/.tmp-4936-2");
        EXPECT_EQ(State("/tmp/.tmp-4936-2"), kUsersFolder);
        EXPECT_EQ(State("/tmp/.tmp-4936-1"), occupied);
        EXPECT_FALSE(fs::exists(box_.Path("/tmp/nowhere")));
    }
}

TEST_F(SessionFolders, TmpForAUserWithoutPasswordEntryFailsAndBindsNothing) {
    StartDeviceSession();
    // "mallory" has no line in the sandbox's /etc/passwd, so there is no uid to give a folder to.
    // The harness still runs the step after the failed open, which lets the test see that /tmp is
    // untouched.
    const PamHarnessRun run =
        Session(hvtest::BuildTreePath(HV_PAM_SESSIONTMP), {"open_session", kMountinfo}, kTerminalDisplay, "mallory");
    ASSERT_EQ(run.results, (Results{{"open_session", PAM_SESSION_ERR}, {"run", 0}})) << run.err;
    EXPECT_EQ(mount_root(run.outputs[0], "/tmp"), "/");
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) { return r.message.find("Error: cannot read password database") == 0; }));
    EXPECT_TRUE(ModuleLogged("Error during creating fake mountpoint for /tmp.", LOG_ERR));
}

// ---- pam_sessiongl ----

TEST_F(SessionFolders, GlBindsMesaOverTheFirstVendorFolderOnly) {
    StartDeviceSession();
    ASSERT_TRUE(box_.WriteFile("/usr/lib/mesa/mesa.marker", ""));
    struct Case {
        std::vector<const char*> vendors;
        const char* bound;  // the vendor folder that shows Mesa
    };
    // With both vendors present nvidia-current wins and fglrx keeps its own files; fglrx is bound
    // only when it is alone.
    const Case cases[] = {
        {{"nvidia-current", "fglrx"}, "nvidia-current"},
        {{"fglrx"}, "fglrx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        // The folders of the last round must go, or nvidia-current would still be found in the
        // round meant for fglrx alone.
        for (const char* vendor : {"nvidia-current", "fglrx"})
            fs::remove_all(box_.Path(std::string("/usr/lib/") + vendor));
        std::vector<std::string> entries = {"open_session"};
        for (const char* vendor : c.vendors) {
            ASSERT_TRUE(box_.WriteFile(std::string("/usr/lib/") + vendor + "/" + vendor + ".marker", ""));
            // One listing is added for each vendor, in order, so outputs[i] belongs to vendors[i]
            // although its result is at i + 1.
            entries.push_back(std::string("run=ls /usr/lib/") + vendor);
        }
        const PamHarnessRun run = Session(hvtest::BuildTreePath(HV_PAM_SESSIONGL), entries, kTerminalDisplay);
        ASSERT_EQ(run.results.size(), entries.size()) << run.out << run.err;
        EXPECT_EQ(run.results[0], (std::pair<std::string, int>("open_session", 0))) << run.err;
        for (size_t i = 0; i < c.vendors.size(); ++i) {
            const std::string vendor = c.vendors[i];
            // In the first round the listing of nvidia-current reads "mesa.marker" and that of
            // fglrx reads "fglrx.marker": the marker tells whose folder is really visible.
            EXPECT_EQ(run.outputs[i], vendor == c.bound ? "mesa.marker\n" : vendor + ".marker\n") << vendor;
        }
        EXPECT_EQ(Names(std::string("/usr/lib/") + c.bound), std::vector<std::string>{std::string(c.bound) + ".marker"})
            << "the host keeps its folder";
        EXPECT_TRUE(ModuleLogged(std::string("Successfully created fake mountpoint for mesa from /usr/lib/") + c.bound,
                                 LOG_INFO));
    }
}

TEST_F(SessionFolders, GlWithoutVendorFoldersFails) {
    StartDeviceSession();
    // Mesa is there, so the missing vendor folders are what makes open fail.
    ASSERT_TRUE(box_.WriteFile("/usr/lib/mesa/mesa.marker", ""));
    const PamHarnessRun run = Session(hvtest::BuildTreePath(HV_PAM_SESSIONGL), {"open_session"}, kTerminalDisplay);
    EXPECT_EQ(run.results, (Results{{"open_session", PAM_SESSION_ERR}})) << run.err;
    EXPECT_TRUE(ModuleLogged("Error during obscuring proprietary libraries - OpenGL may not work correctly.", LOG_ERR));
}

// ---- no terminal session: the host's display, or no daemon ----

class NoTerminalSession : public SessionFolders {
protected:
    // pam_sessiontmp and pam_sessiongl do nothing at all: the harness keeps
    // the sandbox's mount namespace, and close leaves its /tmp in place.
    void ExpectNothingDone(const char* display) {
        ASSERT_TRUE(box_.WriteFile("/tmp/keep", "kept\n"));
        ASSERT_TRUE(box_.WriteFile("/usr/lib/mesa/mesa.marker", ""));
        // Mesa and a vendor folder both exist, so pam_sessiongl would have something to bind if it
        // took this for a terminal session. Without them an unchanged namespace would prove
        // little.
        ASSERT_TRUE(box_.WriteFile("/usr/lib/nvidia-current/nvidia.marker", ""));
        const std::string sandbox_namespace = SandboxRun("readlink /proc/self/ns/mnt");
        for (const std::string& module :
             {hvtest::BuildTreePath(HV_PAM_SESSIONTMP), hvtest::BuildTreePath(HV_PAM_SESSIONGL)}) {
            SCOPED_TRACE(module);
            // The file is read after close: a close that unmounted /tmp without a binding of its
            // own would take away the sandbox's mount, and "kept" with it.
            const PamHarnessRun run =
                Session(module, {"open_session", kNamespace, "close_session", "run=cat /tmp/keep"}, display);
            ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}, {"close_session", 0}, {"run", 0}}))
                << run.err;
            EXPECT_EQ(run.outputs[0], sandbox_namespace);
            EXPECT_EQ(run.outputs[1], "kept\n");
        }
        // Nothing may be left on disk either, such as a folder made before the module found that
        // there is no session.
        for (const std::string& name : Names("/tmp")) EXPECT_NE(name.rfind(".tmp-", 0), 0u) << name;
    }

    // pam_sessionpulse works for the host's session too, on ".hvsid_0".
    void ExpectPulseForSessionZero(const char* display) {
        MakeFolder("/home/alice", 0755, kAlice);
        const PamHarnessRun run =
            Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE), {"open_session", kMountinfo}, display);
        ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}})) << run.err;
        // The sandbox has /home as a mount of its own, so the root of the binding starts at
        // "/alice" and not at "/home/alice".
        EXPECT_EQ(mount_root(run.outputs[0], "/home/alice/.pulse"), "/alice/.pulse/.hvsid_0");
        EXPECT_EQ(State("/home/alice/.pulse/.hvsid_0"), kUsersFolder);
    }
};

TEST_F(NoTerminalSession, HostDisplay) {
    // The daemon runs and has a session, but not for display 0; this separates an unknown display
    // from the absent daemon of the next test.
    StartDeviceSession();
    ExpectNothingDone(kHostDisplay);
    ExpectPulseForSessionZero(kHostDisplay);
}

TEST_F(NoTerminalSession, NoDaemon) {
    // Display 100 would be session 4936 if the daemon ran. Without it the modules fall back to
    // what they do for the host, and the pulse folder is ".hvsid_0".
    ExpectNothingDone(kTerminalDisplay);
    ExpectPulseForSessionZero(kTerminalDisplay);
}

// ---- pam_sessionpulse ----

class SessionPulse : public SessionFolders {
protected:
    void SetUp() override {
        StartDeviceSession();
        // The home starts without ~/.pulse, so the module has to make both that folder and the
        // session's folder in it, unless a test puts something there first.
        MakeFolder("/home/alice", 0755, kAlice);
    }
};

// The terminal session and the host's session of one user: each writes
// into ~/.pulse and sees only its own folder's contents.
TEST_F(SessionPulse, EachSessionSeesItsOwnFolder) {
    const PamHarnessRun terminal =
        Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE),
                {"open_session", kMountinfo, "run=echo terminal > /home/alice/.pulse/mark; ls -A /home/alice/.pulse"},
                kTerminalDisplay);
    ASSERT_EQ(terminal.results, (Results{{"open_session", 0}, {"run", 0}, {"run", 0}})) << terminal.err;
    EXPECT_EQ(mount_root(terminal.outputs[0], "/home/alice/.pulse"), "/alice/.pulse/.hvsid_4936");
    // The listing shows the mark but no ".hvsid_4936", so the session looks into its own folder
    // and not at the parent that holds it.
    EXPECT_EQ(terminal.outputs[1], "mark\n");
    EXPECT_TRUE(
        ModuleLogged("Successfully created fake mountpoint /home/alice/.pulse/.hvsid_4936 for pulseaudio!", LOG_ERR));

    // The second session finds ~/.pulse already made, and must accept it as the user's and add its
    // own folder beside the first one.
    const PamHarnessRun host = Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE),
                                       {"open_session", "run=ls -A /home/alice/.pulse"}, kHostDisplay);
    ASSERT_EQ(host.results, (Results{{"open_session", 0}, {"run", 0}})) << host.err;
    // It is empty although the other session's mark is still on disk, as the check of that file at
    // the end shows.
    EXPECT_EQ(host.outputs[0], "");

    EXPECT_EQ(State("/home/alice/.pulse"), kUsersFolder);
    EXPECT_EQ(State("/home/alice/.pulse/.hvsid_4936"), kUsersFolder);
    EXPECT_EQ(State("/home/alice/.pulse/.hvsid_0"), kUsersFolder);
    EXPECT_EQ(Names("/home/alice/.pulse"), (std::vector<std::string>{".hvsid_0", ".hvsid_4936"}));
    EXPECT_EQ(box_.ReadFile("/home/alice/.pulse/.hvsid_4936/mark"), "terminal\n");
}

TEST_F(SessionPulse, HomeOutsideHomeStillUsesHomeFolder) {
    std::string passwd = box_.ReadFile("/etc/passwd");
    const std::string bob_home = ":/home/bob:";
    ASSERT_NE(passwd.find(bob_home), std::string::npos);
    // Only the home field in the sandbox's passwd file moves to /srv/bob. The module is still
    // expected to work in /home/bob, which it derives from the user's name, and to leave /srv/bob
    // uncreated.
    passwd.replace(passwd.find(bob_home), bob_home.size(), ":/srv/bob:");
    ASSERT_TRUE(box_.WriteFile("/etc/passwd", passwd));
    MakeFolder("/home/bob", 0755, kBob);

    const PamHarnessRun run =
        Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE), {"open_session", kMountinfo}, kTerminalDisplay, "bob");
    ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}})) << run.err;
    EXPECT_EQ(mount_root(run.outputs[0], "/home/bob/.pulse"), "/bob/.pulse/.hvsid_4936");
    EXPECT_EQ(State("/home/bob/.pulse/.hvsid_4936"), (FolderState{true, 0700, kBob, kBob}));
    EXPECT_FALSE(fs::exists(box_.Path("/srv/bob")));
}

// Root never makes, hands over or mounts over anything a link of the user
// points at, nor takes a folder that is not the user's.
TEST_F(SessionPulse, RefusesLinksAndFoldersNotTheUsers) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // A link is refused whatever it points at, even a folder that the user owns. The last case has
    // a proper ~/.pulse with the link one level down, so both levels must be checked before the
    // bind.
    const Case cases[] = {
        {"~/.pulse a link to a folder of root's",
         [this] { fs::create_directory_symlink("/srv/scratch", box_.Path("/home/alice/.pulse")); }},
        {"~/.pulse a relative link to a folder of the user's",
         [this] {
             MakeFolder("/home/alice/own", 0700, kAlice);
             fs::create_directory_symlink("own", box_.Path("/home/alice/.pulse"));
         }},
        {"~/.pulse a folder of another user", [this] { MakeFolder("/home/alice/.pulse", 0700, kBob); }},
        {"~/.pulse a file", [this] { write_text(box_.Path("/home/alice/.pulse"), ""); }},
        {"the session folder a link",
         [this] {
             MakeFolder("/home/alice/.pulse", 0700, kAlice);
             fs::create_directory_symlink("/srv/scratch", box_.Path("/home/alice/.pulse/.hvsid_4936"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not its target, so the order of the paths does not
        // matter. Each round then begins with an empty /srv/scratch of root's.
        for (const char* path : {"/home/alice/.pulse", "/home/alice/own", "/srv/scratch"}) {
            fs::remove_all(box_.Path(path));
        }
        MakeFolder("/srv/scratch", 0755, 0);
        c.prepare();
        const PamHarnessRun run =
            Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE), {"open_session", kMountinfo}, kTerminalDisplay);
        ASSERT_EQ(run.results, (Results{{"open_session", PAM_SESSION_ERR}, {"run", 0}})) << run.err;
        EXPECT_EQ(mount_root(run.outputs[0], "/home/alice/.pulse"), std::nullopt);
        // A bind made through a link would appear in the table at the link's target, so looking at
        // ~/.pulse alone would miss it.
        EXPECT_EQ(mount_root(run.outputs[0], "/srv/scratch"), std::nullopt);
        EXPECT_EQ(mount_root(run.outputs[0], "/home/alice/own"), std::nullopt);
        EXPECT_TRUE(Names("/srv/scratch").empty());
        // The owner and mode are compared too, because handing the target over to the user would
        // leave it just as empty.
        EXPECT_EQ(State("/srv/scratch"), (FolderState{true, 0755, 0, 0}));
        EXPECT_TRUE(ModuleLogged("Error during creating fake mountpoint for pulseaudio.", LOG_ERR));
    }
}

// Close takes an idle binding away; a busy one stays until the session's
// namespace ends, and close still succeeds.
TEST_F(SessionPulse, CloseUnmountsAnIdleFolderAndLeavesABusyOne) {
    struct Case {
        bool busy;
        std::optional<std::string> root_after_close;
    };
    const Case cases[] = {{false, std::nullopt}, {true, "/alice/.pulse/.hvsid_4936"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy ? "busy" : "idle");
        std::vector<std::string> entries = {"open_session", "close_session", kMountinfo};
        // The hold goes in between open and close, giving open, hold, close, mountinfo. The folder
        // is then in use when close tries to unmount it.
        if (c.busy) entries.insert(entries.begin() + 1, "hold=/home/alice/.pulse");
        const PamHarnessRun run = Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE), entries, kTerminalDisplay);
        ASSERT_EQ(run.results.size(), entries.size()) << run.out << run.err;
        EXPECT_EQ(run.results.front(), (std::pair<std::string, int>("open_session", 0))) << run.err;
        // Counting from the end finds close in both lists: index 1 of three entries when idle,
        // index 2 of four when busy. The hold adds no output, so the mount table is outputs[0]
        // either way.
        EXPECT_EQ(run.results[entries.size() - 2], (std::pair<std::string, int>("close_session", 0)));
        EXPECT_EQ(mount_root(run.outputs[0], "/home/alice/.pulse"), c.root_after_close);
    }
}

// hvpacook, run by the session as the user after the module's open, moves
// the cookie into the folder that this session sees as ~/.pulse.
TEST_F(SessionPulse, CookieToolMovesTheCookieIntoTheSessionsFolder) {
    ASSERT_TRUE(box_.WriteFile("/home/alice/.pulse-cookie", "cookie"));
    // The tool runs with alice's ids and no extra groups, so the cookie has to be hers as it would
    // be in a real session.
    ASSERT_EQ(chown(box_.Path("/home/alice/.pulse-cookie").c_str(), kAlice, kAlice), 0);
    // setpriv changes the ids but not the environment, so HOME is set by hand to lead the tool to
    // alice's folder.
    const std::string tool =
        "run=setpriv --reuid=1001 --regid=1001 --clear-groups env HOME=/home/alice " + Binary("hvpacook");
    const PamHarnessRun run =
        Session(hvtest::BuildTreePath(HV_PAM_SESSIONPULSE), {"open_session", tool}, kTerminalDisplay);
    ASSERT_EQ(run.results, (Results{{"open_session", 0}, {"run", 0}})) << run.out << run.err;
    // The test polls from outside the namespace, where the session's ~/.pulse is the folder
    // ".hvsid_4936", and does not rely on the move being finished when the step returns.
    EXPECT_TRUE(
        wait_until([&] { return box_.ReadFile("/home/alice/.pulse/.hvsid_4936/.pulse-cookie") == "cookie"; }, 20s));
    EXPECT_FALSE(fs::exists(box_.Path("/home/alice/.pulse-cookie")));
    EXPECT_FALSE(fs::exists(box_.Path("/home/alice/.pulse/.pulse-cookie"))) << "only the session's folder has it";
}

}  // namespace
