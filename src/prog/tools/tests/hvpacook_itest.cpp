// hvpacook run for real in a sandbox, as a test user with its home under
// the sandbox's /home. The background process is adopted by the sandbox's
// init and ended with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "sandbox.h"
#include "temp_dir.h"

using namespace std::chrono_literals;
using hvtest::Sandbox;
using hvtest::SyslogRecord;

namespace {

constexpr uid_t kUser = 4242;
constexpr const char* kUserName = "pacook";

// The accounts and the home are prepared in a sandbox before the tool starts. Its progress is then
// followed from outside, through its syslog lines and the files it moves, so a test first waits
// for a sign that a step is over and then checks the result.
class CookieRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.WriteFile("/etc/passwd",
                                   box_.ReadFile("/etc/passwd") + kUserName + ":x:4242:4242::" + kHome + ":/bin/sh\n"));
        ASSERT_TRUE(box_.WriteFile("/etc/group", box_.ReadFile("/etc/group") + kUserName + ":x:4242:\n"));
        MakeFolder(kHome, 0755);
        MakeFolder(std::string(kHome) + "/.pulse", 0700);
    }

    // Missing parents are made too, but only the last folder gets the owner and mode. The mode is
    // set by chmod because the umask could otherwise cut it.
    void MakeFolder(const std::string& inside, mode_t mode, uid_t owner = kUser) {
        std::filesystem::create_directories(box_.Path(inside));
        ASSERT_EQ(chown(box_.Path(inside).c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(box_.Path(inside).c_str(), mode), 0);
    }

    // Writes a file of the user in one step (renamed into place), so the
    // tool never sees it half made or owned by root.
    void PutFile(const std::string& inside, const std::string& text, mode_t mode = 0600, uid_t owner = kUser) {
        // The staging name sits in the target's own folder, which keeps the rename on one file
        // system; owner and mode are set before it, so the final name appears complete.
        const std::string staging = box_.Path(inside) + ".staging";
        write_text(staging, text);
        ASSERT_EQ(chown(staging.c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(staging.c_str(), mode), 0);
        ASSERT_EQ(rename(staging.c_str(), box_.Path(inside).c_str()), 0);
    }

    // Mounts `from` over `to` inside the sandbox.
    bool BindMount(const char* from, const char* to) {
        const pid_t child = box_.Fork();
        if (child == 0) _exit(mount(from, to, nullptr, MS_BIND, nullptr) == 0 ? 0 : 1);
        int status = -1;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    hvtest::Process Start(const std::string& home, uid_t uid = kUser) {
        auto started = box_.Run({hvtest::Binary("hvpacook")}, {.uid = uid, .gid = uid, .env = {"HOME=" + home}}, 20s);
        // The caller's $(hvpacook) ends at once: nothing holds its output.
        EXPECT_EQ(started.Wait(1s), 0);
        return started;
    }

    bool WaitForLine(const std::string& start, std::chrono::milliseconds timeout = 20s) {
        return box_.WaitForLog([&](const SyslogRecord& r) { return Matches(r, start); }, timeout);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const SyslogRecord& r : box_.Log()) {
            if (r.ident == "hvpacook") lines.push_back(r.message);
        }
        return lines;
    }
    // Pid (inside the sandbox) of the background process.
    int ToolPid() const {
        for (const SyslogRecord& r : box_.Log()) {
            if (r.ident == "hvpacook") return r.pid;
        }
        // Nothing logged yet: WaitForEnd turns this 0 into an immediate false instead of waiting.
        return 0;
    }
    bool WaitForEnd(std::chrono::milliseconds timeout = 30s) const {
        const int pid = ToolPid();
        return pid > 0 && hvtest::wait_until(
                              [&] {
                                  const std::string stat = box_.ReadFile("/proc/" + std::to_string(pid) + "/stat");
                                  // An ended process has no stat file, or shows state Z right
                                  // after the name in parentheses while its parent has not yet
                                  // collected it.
                                  return stat.empty() || stat.find(") Z") != std::string::npos;
                              },
                              timeout);
    }
    static bool Matches(const SyslogRecord& r, const std::string& start) {
        // A line counts only with the daemon facility (3) and informational severity (6), so the
        // right text logged at another priority still fails the test.
        return r.ident == "hvpacook" && r.message.rfind(start, 0) == 0 && r.facility == 3 && r.severity == 6;
    }

    std::string Cookie(const std::string& name) const { return box_.ReadFile(std::string(kHome) + "/" + name); }
    bool Exists(const std::string& inside) const { return file_exists(box_.Path(inside)); }

    static constexpr const char* kHome = "/home/pacook";
    Sandbox box_;
};

TEST_F(CookieRun, NewCookieInPlaceLeavesTheOldOneAndLogsThreeLines) {
    PutFile("/home/pacook/.pulse/.pulse-cookie", "valid");
    PutFile("/home/pacook/.pulse-cookie", "invalid");
    Start(kHome);
    ASSERT_TRUE(WaitForLine("valid cookie is already in place"));
    // Lines are counted only after the process has ended, so that an unexpected fourth line could
    // not arrive after the check.
    ASSERT_TRUE(WaitForEnd());
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("invalid_cookie is defined as /home/pacook/.pulse-cookie", 0), 0u);
    EXPECT_EQ(lines[1].rfind("valid_cookie is defined as /home/pacook/.pulse/.pulse-cookie", 0), 0u);
    EXPECT_EQ(Cookie(".pulse-cookie"), "invalid");
    EXPECT_EQ(Cookie(".pulse/.pulse-cookie"), "valid");
}

TEST_F(CookieRun, LateOldCookieIsMovedWithContentsAndMode) {
    Start(kHome);
    ASSERT_TRUE(WaitForLine("valid_cookie is defined as"));
    // Gives the tool time to go from its log line into the wait, so the cookie really arrives
    // late.
    std::this_thread::sleep_for(200ms);
    PutFile("/home/pacook/.pulse-cookie", std::string(256, 'k'), 0640);
    ASSERT_TRUE(hvtest::wait_until([&] { return Exists("/home/pacook/.pulse/.pulse-cookie"); }, 20s));
    EXPECT_EQ(Cookie(".pulse/.pulse-cookie"), std::string(256, 'k'));
    EXPECT_EQ(file_mode(box_.Path("/home/pacook/.pulse/.pulse-cookie")), 0640u);
    // Checked without waiting: the old name must be gone as soon as the new one exists.
    EXPECT_FALSE(Exists("/home/pacook/.pulse-cookie"));
}

TEST_F(CookieRun, NewCookieMadeWhileWaitingIsNotReplaced) {
    Start(kHome);
    ASSERT_TRUE(WaitForLine("valid_cookie is defined as"));
    // The new cookie goes in first; when the old one then ends the wait, the target is already
    // taken and both files must keep their own contents.
    PutFile("/home/pacook/.pulse/.pulse-cookie", "made meanwhile");
    PutFile("/home/pacook/.pulse-cookie", "late old");
    // The mark is looked for only after the move was tried.
    PutFile("/home/pacook/.PULSE_ZOMBIE", "");
    ASSERT_TRUE(WaitForLine("found zombie mark"));
    EXPECT_EQ(Cookie(".pulse/.pulse-cookie"), "made meanwhile");
    EXPECT_EQ(Cookie(".pulse-cookie"), "late old");
}

TEST_F(CookieRun, MarkPresentAtStartIsRemovedWithItsLine) {
    PutFile("/home/pacook/.pulse/.pulse-cookie", "valid");
    PutFile("/home/pacook/.PULSE_ZOMBIE", "");
    Start(kHome);
    ASSERT_TRUE(WaitForLine("found zombie mark"));
    // No wait here: the mark has to be deleted before its line is logged.
    EXPECT_FALSE(Exists("/home/pacook/.PULSE_ZOMBIE"));
}

TEST_F(CookieRun, HomeWithShellCharactersMovesTheRightFileAndRunsNothing) {
    const std::string home = "/home/pa ck'\"$(touch x)";
    MakeFolder(home, 0755);
    MakeFolder(home + "/.pulse", 0700);
    PutFile(home + "/.pulse-cookie", "odd home");
    Start(home);
    ASSERT_TRUE(hvtest::wait_until([&] { return Exists(home + "/.pulse/.pulse-cookie"); }, 20s));
    EXPECT_EQ(box_.ReadFile(home + "/.pulse/.pulse-cookie"), "odd home");
    EXPECT_TRUE(WaitForEnd());
    // If a shell expanded the name, touch x would create x in its working folder; these are likely
    // ones.
    for (const char* folder : {"/", "/home/", "/home/pacook/", "/tmp/"}) {
        EXPECT_FALSE(Exists(std::string(folder) + "x")) << folder;
    }
    EXPECT_FALSE(Exists(home + "/x"));
}

// A session's ~/.pulse is a mount of its own: the rename crosses mounts.
TEST_F(CookieRun, CookieIsCopiedIntoABindMountedSessionFolder) {
    MakeFolder("/tmp/session-pulse", 0700);
    ASSERT_TRUE(BindMount("/tmp/session-pulse", "/home/pacook/.pulse"));
    PutFile("/home/pacook/.pulse-cookie", "across mounts", 0604);
    const timespec times[2] = {{1500000000, 0}, {1600000000, 250}};
    ASSERT_EQ(utimensat(AT_FDCWD, box_.Path("/home/pacook/.pulse-cookie").c_str(), times, 0), 0);
    Start(kHome);
    ASSERT_TRUE(hvtest::wait_until([&] { return Exists("/tmp/session-pulse/.pulse-cookie"); }, 20s));
    // Across mounts, copying and removing are separate steps. Waiting for the old name to go as
    // well means the checks below read a finished copy.
    ASSERT_TRUE(hvtest::wait_until([&] { return !Exists("/home/pacook/.pulse-cookie"); }, 20s));
    const std::string copy = box_.Path("/tmp/session-pulse/.pulse-cookie");
    EXPECT_EQ(read_text(copy), "across mounts");
    EXPECT_EQ(file_mode(copy), 0604u);
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(info.st_uid, kUser);
}

// Run as root for a user's home: the user's links lead nowhere root can read.
TEST_F(CookieRun, AsRootNoRootOnlyContentReachesTheUsersFolders) {
    const std::string secret = "root only secret";
    MakeFolder("/srv/rootonly", 0700, 0);
    PutFile("/srv/rootonly/secret", secret, 0600, 0);
    // The session folder is a mount of its own, so a move would have to copy.
    ASSERT_TRUE(BindMount("/home/pacook/.pulse", "/home/pacook/.pulse"));
    ASSERT_EQ(symlink("/srv/rootonly/secret", box_.Path("/home/pacook/.pulse-cookie").c_str()), 0);
    PutFile("/home/pacook/.PULSE_ZOMBIE", "");

    Start(kHome, 0);
    // The mark is handled after the cookie, so this line shows that the attempt to move the link
    // is over.
    ASSERT_TRUE(WaitForLine("found zombie mark"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box_.Path("/home/pacook"))) {
        // Links are skipped because reading one would follow it to its target; only a real file
        // holding the secret counts as a leak.
        if (!entry.is_symlink() && entry.is_regular_file()) {
            EXPECT_NE(read_text(entry.path()), secret) << entry.path();
        }
    }
    EXPECT_EQ(read_text(box_.Path("/srv/rootonly/secret")), secret);
    // One entry means that the secret is still there and that nothing was added beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(box_.Path("/srv/rootonly")), {}), 1);
}

TEST_F(CookieRun, AsRootAHomeNotItsOwnersIsLeftAlone) {
    // The folder belongs to uid 4242, but that user's password entry names /home/pacook, so
    // ownership and home disagree.
    MakeFolder("/home/other", 0755);
    PutFile("/home/other/.pulse-cookie", "cookie");
    Start("/home/other", 0);
    ASSERT_TRUE(WaitForLine("not moving the cookie as root"));
    EXPECT_EQ(box_.ReadFile("/home/other/.pulse-cookie"), "cookie");
}

// Its output is not held open: a script's $(hvpacook) goes on at once while
// the background process still waits for a cookie.
TEST_F(CookieRun, CommandSubstitutionDoesNotWaitForTheBackgroundProcess) {
    // The program's path is passed as $0, which spares quoting inside the script. The shell reads
    // the substitution until every holder of the pipe has closed it, so a background process that
    // kept it would delay the echo.
    auto script = box_.Run({"/bin/sh", "-c", "x=$(\"$0\"); echo finished", hvtest::Binary("hvpacook")},
                           {.uid = kUser, .gid = kUser, .env = {std::string("HOME=") + kHome}}, 20s);
    EXPECT_EQ(script.Stdout(), "finished\n");
    ASSERT_TRUE(WaitForLine("valid_cookie is defined as"));
    EXPECT_FALSE(box_.ReadFile("/proc/" + std::to_string(ToolPid()) + "/stat").empty()) << "still waiting";
}

// A home whose new-cookie path would not fit is logged; a cut path could
// name another file, so nothing is moved.
TEST_F(CookieRun, HomeTooLongForThePathsMovesNothing) {
    // Starts at 12 characters, grows to 212 and 412, then gets a slash and 82 letters to reach
    // 495; no single name exceeds 199. The new cookie's path needs 495 + 21 = 516 characters and
    // fails, while the old one's needs 495 + 14 = 509 and would fit.
    std::string home = "/home/pacook";
    while (home.size() + 200 < 495) home += "/" + std::string(199, 'd');
    home += "/" + std::string(495 - home.size() - 1, 'e');
    ASSERT_EQ(home.size(), 495u);
    MakeFolder(home, 0755);
    MakeFolder(home + "/.pulse", 0700);
    PutFile(home + "/.pulse-cookie", "long home");
    Start(home);
    ASSERT_TRUE(WaitForLine("home folder path too long"));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(box_.ReadFile(home + "/.pulse-cookie"), "long home");
    EXPECT_FALSE(Exists(home + "/.pulse/.pulse-cookie"));
}

TEST_F(CookieRun, WaitingCostsNoCpuTime) {
    Start(kHome);
    ASSERT_TRUE(WaitForLine("valid_cookie is defined as"));
    const std::string stat_path = "/proc/" + std::to_string(ToolPid()) + "/stat";
    auto cpu_ticks = [&] {
        const std::string stat = box_.ReadFile(stat_path);
        // The name field may itself contain spaces or parentheses, so parsing starts two
        // characters after the last ')', at field 3, the state.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int index = 3; fields >> field; ++index) {
            // Fields 14 and 15 are the user and system time in clock ticks.
            if (index == 14 || index == 15) ticks += std::stol(field);
        }
        return ticks;
    };
    const long before = cpu_ticks();
    std::this_thread::sleep_for(5s);
    // Must come before the second cpu_ticks: for an ended process the text is empty, and substr
    // would throw.
    ASSERT_FALSE(box_.ReadFile(stat_path).empty()) << "the tool must still be waiting";
    // At the usual 100 ticks a second, 5 ticks are 50 ms, about 1 % of the 5 s; a busy polling
    // loop would use far more.
    EXPECT_LE(cpu_ticks() - before, 5) << "clock ticks used in 5 s of waiting";
}

}  // namespace
