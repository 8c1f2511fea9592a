// The device shell with the real protocol client against the real daemons:
// a key on head 0 starts wyx through the client script, wyx gets a session
// from hvltsd, and when the session ends the shell shows "pressany" again.
#include <gtest/gtest.h>
#include <linux/input.h>

#include "build_tree.h"
#include "daemon_start.h"
#include "device_shell_stage.h"
#include "dm_sandbox.h"
#include "listed_sessions.h"

namespace {

using namespace hvdm_test;
using hvdevshell_test::DeviceShellStage;

// Serial "12345" on head 0: station id 49380.
constexpr uint32_t kStationId = 49380;
constexpr uint32_t kStateStarted = 2;

class DeviceShellWyxE2E : public DmSandboxTest {
protected:
    bool SessionStarted() {
        for (const ListedSession& session : ListSessions(box_))
            if (session.station_id == kStationId && session.state == kStateStarted) return true;
        return false;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

TEST_F(DeviceShellWyxE2E, KeyStartsWyxWhichGetsASession) {
    InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
    WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
    hvdm_ = StartDaemon();
    hvltsd_ = spawn_hvltsd(box_);
    ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();

    DeviceShellStage stage(box_);
    // The client script runs wyx beside its plug-ins, with the head and the
    // server it was given.
    const std::string wyx = hvtest::BuildTreePath(WYX_PROGRAM);
    const std::string wyx_dir = wyx.substr(0, wyx.rfind('/'));
    stage.Prepare("serial=12345\nuser=ann\nauto_connect=0", "127.0.0.1",
                  "cd '" + wyx_dir + "' && exec '" + wyx + "' -n \"$1\" -s \"$2\"");
    Process shell = stage.Start(hvtest::BuildTreePath(HVDEVSHELL_PROGRAM));
    const std::string pressany = DeviceShellStage::Picture(0, "pressany.hvimg");
    ASSERT_TRUE(stage.WaitForCount(pressany, 1)) << stage.Log() << shell.Stdout();

    ASSERT_TRUE(stage.Press(0, KEY_ENTER));
    EXPECT_TRUE(wait_until([&] { return SessionStarted(); }, 60s)) << stage.Log() << shell.Stdout();
    EXPECT_EQ(stage.Count("runwyx 0 127.0.0.1"), 1);
    EXPECT_EQ(ReadFile("/run/wyx0"), "Server: 127.0.0.1\n");

    // The session's link goes away: wyx ends (code 6), hands the head back,
    // and the shell takes the head and shows "pressany" again.
    for (int link : children_of(box_, hvltsd_pid(box_))) box_.Run({"kill", "-9", std::to_string(link)});
    ASSERT_TRUE(stage.WaitForCount(pressany, 2, 60s)) << stage.Log() << shell.Stdout();
    const std::string heads = ReadFile(hvdevshell_test::kHeadLog);
    EXPECT_NE(heads.find("release 0\nfbrequest 0\n"), std::string::npos) << heads;
    EXPECT_NE(shell.Stdout().find("*** MAY_RUN command!!!"), std::string::npos);
    EXPECT_FALSE(Exists("/run/wyx0"));
}

}  // namespace
