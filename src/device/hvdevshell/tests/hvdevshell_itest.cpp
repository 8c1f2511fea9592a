// hvdevshell in a sandbox (the build whose waits are a tenth as long), with
// its device programs as logging scripts and its keyboards as FIFOs.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <thread>

#include "build_tree.h"
#include "device_shell_stage.h"

namespace {

using namespace hvdevshell_test;

class DeviceShellSandbox : public ::testing::Test {
protected:
    std::vector<std::string> ClientRuns(int head) const {
        std::vector<std::string> servers;
        const std::string prefix = "runwyx " + std::to_string(head) + " ";
        for (const std::string& run : stage_.Runs())
            if (run.rfind(prefix, 0) == 0) servers.push_back(run.substr(prefix.size()));
        return servers;
    }

    Sandbox box_;
    DeviceShellStage stage_{box_};
};

TEST_F(DeviceShellSandbox, ManualModeAKeyStartsAClientAMouseButtonDoesNot) {
    stage_.Prepare("auto_connect=0", "server.example");
    Process shell = stage_.Start(hvtest::BuildTreePath(HVDEVSHELL_QUICK));
    const std::string pressany = DeviceShellStage::Picture(1, "pressany.hvimg");
    ASSERT_TRUE(stage_.WaitForCount(pressany, 1)) << stage_.Log() << shell.Stdout();
    EXPECT_EQ(stage_.Count("application "), 1);
    EXPECT_EQ(stage_.Count("ippoll "), 1);
    EXPECT_EQ(stage_.Count("refreshts server.example"), 1);

    ASSERT_TRUE(stage_.Press(1, BTN_LEFT));
    ASSERT_TRUE(stage_.Press(1, BTN_RIGHT));
    std::this_thread::sleep_for(1s);  // ten loop turns
    EXPECT_TRUE(ClientRuns(1).empty()) << stage_.Log();

    ASSERT_TRUE(stage_.Press(1, KEY_A));
    ASSERT_TRUE(stage_.WaitForCount(pressany, 2)) << stage_.Log();
    EXPECT_EQ(ClientRuns(1), std::vector<std::string>{"server.example"});
    EXPECT_NE(box_.ReadFile(kHeadLog).find("fbrequest 1\n"), std::string::npos);

    // An unreachable server: "cannotconnect", then "pressany" again.
    ASSERT_TRUE(box_.WriteFile(kClientStatus, "4\n"));
    ASSERT_TRUE(stage_.Press(1, KEY_B));
    ASSERT_TRUE(stage_.WaitForCount(pressany, 3)) << stage_.Log();
    EXPECT_EQ(stage_.Count(DeviceShellStage::Picture(1, "cannotconnect.hvimg")), 1);

    // F5 on the leading head with every head idle ends the cycle: the GUI
    // program runs again.
    EXPECT_TRUE(ClientRuns(0).empty());
    ASSERT_TRUE(stage_.Press(1, KEY_F5));
    EXPECT_TRUE(stage_.WaitForCount("application ", 2)) << stage_.Log();
    EXPECT_EQ(ClientRuns(1).size(), 2u);
}

// A group of three servers that all refuse: head 1 tries each in turn, shows
// "cannotconnect", and after the wait starts again with "reconnect".
TEST_F(DeviceShellSandbox, AutomaticModeRotatesServersThenCannotConnect) {
    stage_.Prepare("auto_connect=1\ngroup=lab\ngroups=office:o1;lab:s1,s2,s3", "unused");
    ASSERT_TRUE(box_.WriteFile(kClientStatus, "4\n"));
    ASSERT_TRUE(box_.WriteFile("/tmp/autoc", "1"));
    Process shell = stage_.Start(hvtest::BuildTreePath(HVDEVSHELL_QUICK));
    const std::string cannot = DeviceShellStage::Picture(1, "cannotconnect.hvimg");
    const std::string reconnect = DeviceShellStage::Picture(1, "reconnect.hvimg");
    ASSERT_TRUE(stage_.WaitForCount(cannot, 1, 60s)) << stage_.Log() << shell.Stdout();
    EXPECT_EQ(ClientRuns(1), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(stage_.Count("setmode 1024x768-16"), 1);
    for (int head : {0, 2}) EXPECT_EQ(stage_.Count(DeviceShellStage::Picture(head, "reconnect.hvimg")), 1);
    EXPECT_EQ(stage_.Count(reconnect), 1);
    EXPECT_EQ(stage_.Count("application "), 0) << "no GUI program in automatic mode";

    // The other heads give up too once head 1 has.
    EXPECT_TRUE(stage_.WaitForCount(DeviceShellStage::Picture(0, "cannotconnect.hvimg"), 1)) << stage_.Log();

    // No key for the wait: "reconnect", the marker goes, and a new cycle
    // starts from the group's first server.
    ASSERT_TRUE(stage_.WaitForCount(reconnect, 2)) << stage_.Log();
    EXPECT_TRUE(box_.ReadFile("/tmp/autoc").empty());
    EXPECT_TRUE(wait_until([&] { return ClientRuns(1).size() >= 4; }, 30s)) << stage_.Log();
    EXPECT_EQ(ClientRuns(1).at(3), "s1");
    EXPECT_EQ(stage_.Count("application "), 0);
}

// Esc while "cannotconnect" shows leaves automatic connection: the marker
// says 0 and the next cycle runs the GUI program. A link planted at the
// marker's path is not followed.
TEST_F(DeviceShellSandbox, EscAfterGivingUpLeavesAutomaticConnection) {
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "planted link" : "plain marker");
        Sandbox box;
        DeviceShellStage stage(box);
        stage.Prepare("auto_connect=1\ngroup=lab\ngroups=lab:only", "unused");
        ASSERT_TRUE(box.WriteFile(kClientStatus, "4\n"));
        ASSERT_TRUE(box.WriteFile("/var/tmp/shell/target", "kept"));
        if (planted) {
            ASSERT_EQ(box.Run({"ln", "-s", "/var/tmp/shell/target", "/tmp/autoc"}).Wait(0ms), 0);
        }
        Process shell = stage.Start(hvtest::BuildTreePath(HVDEVSHELL_QUICK));
        ASSERT_TRUE(stage.WaitForCount(DeviceShellStage::Picture(1, "cannotconnect.hvimg"), 1, 60s)) << stage.Log();
        ASSERT_TRUE(stage.Press(1, KEY_ESC));
        ASSERT_TRUE(stage.WaitForCount("application ", 1)) << stage.Log();
        EXPECT_EQ(stage.Count(DeviceShellStage::Picture(1, "reconnect.hvimg")), 1) << "only the one at start";
        EXPECT_EQ(box.ReadFile("/var/tmp/shell/target"), "kept");
        if (!planted) {
            EXPECT_EQ(box.ReadFile("/tmp/autoc"), "0");
        }
        // Manual mode now: the fixed server's file is read.
        EXPECT_TRUE(stage.WaitForCount("refreshts unused", 1)) << stage.Log();
    }
}

// A screen-blank delay of one (a tenth of a minute in this build): the idle
// display powers down, and a mouse click brings it up without starting a
// client.
TEST_F(DeviceShellSandbox, IdleDisplayPowersDownAndWakesOnInput) {
    stage_.Prepare("auto_connect=0\nblank_delay=1", "server.example");
    Process shell = stage_.Start(hvtest::BuildTreePath(HVDEVSHELL_QUICK));
    ASSERT_TRUE(stage_.WaitForCount(DeviceShellStage::Picture(1, "pressany.hvimg"), 1)) << stage_.Log();
    const auto heads = [&] { return box_.ReadFile(kHeadLog); };
    ASSERT_TRUE(wait_until([&] { return heads().find("display 1 down\n") != std::string::npos; }, 30s)) << heads();
    EXPECT_EQ(heads().find("display 1 up\n"), std::string::npos);
    ASSERT_TRUE(stage_.Press(1, BTN_LEFT));
    EXPECT_TRUE(wait_until([&] { return heads().find("display 1 up\n") != std::string::npos; }, 30s)) << heads();
    EXPECT_TRUE(ClientRuns(1).empty());
}

TEST_F(DeviceShellSandbox, MissingFixedServerEndsTheShell) {
    stage_.Prepare("auto_connect=0", "unused");
    ASSERT_EQ(box_.Run({"rm", "/usr/bin/wyx00"}).Wait(0ms), 0);
    Process shell = stage_.Start(hvtest::BuildTreePath(HVDEVSHELL_QUICK));
    EXPECT_EQ(shell.Wait(30s), 255);
    EXPECT_NE(shell.Stdout().find("Cannot open file."), std::string::npos);
}

}  // namespace
