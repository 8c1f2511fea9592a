// Starting the observer: what the child gets (environment, user, groups)
// is decided before the fork from the password database, and the child is
// interrupted and reaped when the view ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/sessions/observer_launch.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;

// Compares whole entries, name and value together.
bool Has(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

// rfind from position 0 is a prefix test. The added '=' keeps "DISPLAYS=kept" from counting as
// DISPLAY.
int CountNamed(const std::vector<std::string>& env, const std::string& name) {
    return std::count_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

struct PlanCase {
    const char* name;
    std::string user;
    bool planned;
    std::string authority;  // expected XAUTHORITY when planned
};

class PlanObserverCase : public ::testing::TestWithParam<PlanCase> {};

// The console's environment brings its own DISPLAY and XAUTHORITY, which must be replaced by the
// session's, while unrelated entries pass through.
TEST_P(PlanObserverCase, TakesTheHomeFromThePasswordDatabase) {
    const char* const console_env[] = {"PATH=/usr/bin:/bin", "DISPLAY=:0.0", "XAUTHORITY=/root/.Xauthority",
                                       "DISPLAYS=kept", nullptr};
    ObserverPlan plan;
    // A marker that a refused plan must leave in place, which shows that PlanObserver does not
    // write the path before it has accepted the user.
    plan.path = "untouched";
    ASSERT_EQ(PlanObserver(kObserverPath, 123, GetParam().user, console_env, plan), GetParam().planned);
    if (!GetParam().planned) {
        EXPECT_EQ(plan.path, "untouched");
        return;
    }
    EXPECT_EQ(plan.path, "/usr/sbin/hv-observer");
    EXPECT_TRUE(Has(plan.env, "DISPLAY=:123"));
    EXPECT_TRUE(Has(plan.env, "XAUTHORITY=" + GetParam().authority));
    // A second entry of the same name could let the child read the console's value instead of the
    // session's.
    EXPECT_EQ(CountNamed(plan.env, "DISPLAY"), 1);
    EXPECT_EQ(CountNamed(plan.env, "XAUTHORITY"), 1);
    EXPECT_TRUE(Has(plan.env, "PATH=/usr/bin:/bin"));
    EXPECT_TRUE(Has(plan.env, "DISPLAYS=kept"));
}

// Names that are empty, unknown or contain a slash must be refused. The Nobody row relies on the
// system's password database giving that user the home /nonexistent.
INSTANTIATE_TEST_SUITE_P(Users, PlanObserverCase,
                         ::testing::Values(PlanCase{"Root", "root", true, "/root/.Xauthority"},
                                           PlanCase{"Nobody", "nobody", true, "/nonexistent/.Xauthority"},
                                           PlanCase{"Empty", "", false, ""}, PlanCase{"Slash", "../../etc", false, ""},
                                           PlanCase{"SlashInName", "nobody/", false, ""},
                                           PlanCase{"Unknown", "no-such-user-p51", false, ""}),
                         [](const auto& info) { return info.param.name; });

// A stand-in observer that logs what it was started with and its SIGINT.
class ObserverLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        chmod(dir_.Path().c_str(), 0777);
    }

    // Writes a shell script that sets its trap first, then logs display, authority file, user,
    // group, argument count and its own path. The log is written under a temporary name and
    // renamed, so a waiting test never reads half a line, and by then the trap is in place.
    std::string StandIn(const std::string& on_interrupt) {
        const std::string path = dir_.File("observer");
        write_text(path,
                   "#!/bin/sh\n"
                   "trap '" +
                       on_interrupt +
                       "' INT\n"
                       "echo \"$DISPLAY $XAUTHORITY $(id -u) $(id -g) $# $0\" > " +
                       dir_.File("started.tmp") +
                       "\n"
                       "mv " +
                       dir_.File("started.tmp") + " " + dir_.File("started") +
                       "\n"
                       "while :; do sleep 0.05; done\n");
        chmod(path.c_str(), 0755);
        return path;
    }

    // Polls every 20 ms and gives up after 20 seconds.
    bool WaitForFile(const std::string& name) {
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            if (access(dir_.File(name).c_str(), F_OK) == 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // ECHILD means the process is no longer a child to wait for. A running child would give 0 and
    // a zombie its pid, so both count as not reaped.
    static bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

    TempDir dir_;
};

TEST_F(ObserverLaunch, RunsAsTheUserWithItsDisplayAndEndsOnSigint) {
    ObserverPlan plan;
    ASSERT_TRUE(PlanObserver(StandIn("echo INT >> " + dir_.File("signals") + "; exit 0"), 57, "nobody", environ, plan));
    const pid_t pid = LaunchObserver(plan);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile("started"));
    EXPECT_EQ(read_text(dir_.File("started")),
              ":57 /nonexistent/.Xauthority 65534 65534 0 " + dir_.File("observer") + "\n");

    // The checks below do not wait, so EndObserver must return only after the trap has run and the
    // child has been reaped.
    EndObserver(pid);
    EXPECT_EQ(read_text(dir_.File("signals")), "INT\n");
    EXPECT_TRUE(Reaped(pid));
}

TEST_F(ObserverLaunch, OneThatIgnoresSigintIsStillEndedAndReaped) {
    ObserverPlan plan;
    ASSERT_TRUE(PlanObserver(StandIn(""), 57, "nobody", environ, plan));
    const pid_t pid = LaunchObserver(plan);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile("started"));
    EndObserver(pid, 300);
    EXPECT_TRUE(Reaped(pid));
}

// Planning does not look for the program, and the launch still returns a pid. The failure shows
// only in the child's exit status, 127, the shell's usual code for a command that was not found.
TEST_F(ObserverLaunch, AMissingProgramEndsTheChildAtOnce) {
    ObserverPlan plan;
    ASSERT_TRUE(PlanObserver(dir_.File("absent"), 57, "nobody", environ, plan));
    const pid_t pid = LaunchObserver(plan);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
}

}  // namespace
