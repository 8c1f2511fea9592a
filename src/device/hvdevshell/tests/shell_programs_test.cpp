// The device programs as scripts that log their arguments and exit with a
// scripted status, and the profiles from the fake device library.
#include "shell_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "shell_profiles.h"
#include "temp_dir.h"

namespace hvdevshell {
namespace {

class ShellProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the first Script call, because Script copies the log path into the text of
        // each script it writes.
        log_ = dir_.File("log");
        paths_.splash = Script("splash", "exit 0");
        paths_.setmode = Script("setmode", "exit 0");
        paths_.ippoll = Script("ippoll", "exit 0");
        // Status 4 differs from both success and EXIT_FAILURE, so a test can tell the client's own
        // status from a failed start.
        paths_.runwyx = Script("runwyx", "exit 4");
        paths_.application = Script("application", "exit 0");
        paths_.refreshts = Script("refreshts", "for s in \"$@\"; do echo \"$s.resolved\"; done");
        paths_.dev = "/dev/";
        paths_.pictures = "/pics/";
        paths_.logo = "/pics/logo.hvimg";
    }

    // A script that logs its name and arguments, one per line, then runs `body`.
    std::string Script(const std::string& name, const std::string& body) {
        // A second call with the same name overwrites the earlier script. Each argument gets its
        // own brackets, so "a b" logs as [a b] when passed whole and as [a] and [b] when split.
        // Without arguments printf still applies its format once and logs [].
        const std::string path = dir_.File(name);
        write_text(path, "#!/bin/sh\n{ echo \"$(basename \"$0\")\"; printf '[%s]\\n' \"$@\"; } >> '" + log_ + "'\n" +
                             body + "\n");
        // Without the execute bit the script could not be started by its path.
        chmod(path.c_str(), 0755);
        return path;
    }

    TempDir dir_;
    std::string log_;
    ShellPaths paths_;
};

TEST_F(ShellProgramsTest, ArgumentVectorsAsTheProgramsExpectThem) {
    const ShellPrograms programs(paths_);
    programs.ShowPicture(2, "pressany.hvimg");
    programs.SetMode(1280, 1024, 24);
    EXPECT_EQ(read_text(log_),
              "splash\n[/dev/fb2]\n[30]\n[/pics/logo.hvimg]\n[55]\n[/pics/pressany.hvimg]\n"
              "setmode\n[1280x1024-24]\n");
}

// A server name is data: it reaches the client script as one argument,
// whatever it holds.
TEST_F(ShellProgramsTest, ClientGetsHeadAndServerLiterally) {
    const ShellPrograms programs(paths_);
    // If a shell parsed this name, the semicolon would end the command and touch would create
    // "pwned"; the blank and $(id) would change the logged argument too.
    const std::string server = "a b;touch " + dir_.File("pwned") + " $(id)";
    const ProgramEnd end = programs.RunClient(1, server);
    EXPECT_FALSE(end.signaled);
    EXPECT_EQ(end.status, 4);
    EXPECT_EQ(read_text(log_), "runwyx\n[1]\n[" + server + "]\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("pwned")));

    // The path is changed after programs was built, so ShellPrograms has to see later changes to
    // paths_, and paths_ has to outlive it.
    paths_.runwyx = dir_.File("missing");
    EXPECT_EQ(programs.RunClient(0, "s").status, EXIT_FAILURE);
    // $$ is the script's own process, so the client ends by a signal and has no exit status of its
    // own to report.
    paths_.runwyx = Script("crashing", "kill -SEGV $$");
    EXPECT_TRUE(programs.RunClient(0, "s").signaled);
}

TEST_F(ShellProgramsTest, ServerListReadsOneLinePerServer) {
    const ShellPrograms programs(paths_);
    EXPECT_EQ(programs.ListServers({"one", "two"}), (std::vector<std::string>{"one.resolved", "two.resolved"}));
    // Three lines come back for one server given, and the expected list is cut to that one.
    paths_.refreshts = Script("chatty", "echo first; echo second; echo third");
    EXPECT_EQ(programs.ListServers({"x"}), (std::vector<std::string>{"first"}));
    // A program that cannot be started yields nullopt, which a caller can tell from an empty list.
    paths_.refreshts = dir_.File("missing");
    EXPECT_EQ(programs.ListServers({"x"}), std::nullopt);
}

TEST_F(ShellProgramsTest, GuiProgramEndedBySignalIsAnError) {
    const ShellPrograms programs(paths_);
    // The sleep gives the input poller time to log its name before "ended" is written.
    paths_.application = Script("application", "sleep 0.3; echo ended >> '" + log_ + "'");
    EXPECT_TRUE(programs.RunGui());
    // The input poller ran while the GUI program did, and the shell waited
    // for the GUI program.
    const std::string log = read_text(log_);
    ASSERT_NE(log.find("ippoll\n"), std::string::npos) << log;
    EXPECT_LT(log.find("ippoll\n"), log.find("ended\n")) << log;

    // The script kills itself instead of exiting with 0, which turns the result to false.
    paths_.application = Script("application", "sleep 0.2; kill -TERM $$");
    EXPECT_FALSE(programs.RunGui());
}

TEST_F(ShellProgramsTest, ProfilesAndTheSelectedGroup) {
    const std::string file = dir_.File("device.ini");
    // The variable names the file the fake library reads. The test rewrites that file between
    // calls, and each read_profiles must pick up the new content.
    ASSERT_EQ(setenv("HV_FAKE_DEVLIB", file.c_str(), 1), 0);
    write_text(file,
               "blank_delay=5\nauto_connect=1\nwidth=1280\nheight=1024\ndepth=24\n"
               "group=lab\ngroups=office:o1;lab:l1,l2,l3;lab:late\n");
    auto groups = std::make_unique<hv_server_groups>();
    const ShellProfiles profiles = read_profiles(*groups);
    EXPECT_EQ(profiles.blank_delay, 5u);
    EXPECT_TRUE(profiles.auto_connect);
    EXPECT_EQ(profiles.width, 1280u);
    EXPECT_EQ(profiles.height, 1024u);
    EXPECT_EQ(profiles.depth, 24u);
    // "lab" is listed twice; the first entry supplies the servers and "late" is left out.
    EXPECT_EQ(selected_group_servers(*groups), (std::vector<std::string>{"l1", "l2", "l3"}));

    write_text(file, "auto_connect=1\ngroup=gone\ngroups=office:o1\n");
    read_profiles(*groups);
    // A selected group that is not in the list gives no servers, even with automatic connection
    // on.
    EXPECT_TRUE(selected_group_servers(*groups).empty());

    // What the library wrote is bounded: no terminator, counts too large.
    std::memset(groups.get(), 'x', sizeof *groups);
    // The counts are set after the fill, which covers them as well. The selected name and the
    // group names are all x, so a group still matches and its 1000 servers must be cut to
    // kGroupServersMax.
    groups->group_count = 1000;
    for (auto& group : groups->groups) group.server_count = 1000;
    const auto servers = selected_group_servers(*groups);
    ASSERT_EQ(servers.size(), kGroupServersMax);
    EXPECT_EQ(servers[0].size(), kServerNameSize - 1);

    write_text(file, "fail_get_connection_profile=1\nfail_get_wyx_profile=1\nblank_delay=2\n");
    // The fields of the two failing profiles come back as false and 0, while the blank delay is
    // still read.
    const ShellProfiles failed = read_profiles(*groups);
    EXPECT_FALSE(failed.auto_connect);
    EXPECT_EQ(failed.width, 0u);
    EXPECT_EQ(failed.blank_delay, 2u);
    unsetenv("HV_FAKE_DEVLIB");
}

}  // namespace
}  // namespace hvdevshell
