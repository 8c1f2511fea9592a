// The daemon's queued client over a real bus, against a display manager
// that the probe plays itself: an answer that comes after the caller gave
// up is still taken and its display stopped, and starts go out together,
// never more than the bound at once.
#include "bus_display_manager_client.h"
#include "dm_sandbox.h"

namespace hvdm_test {
namespace {

class DmClientQueueOnTheBus : public DmSandboxTest {
protected:
    Process Probe(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {Binary("dmclient_probe")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return box_.Run(argv, {}, 120s);
    }
};

TEST_F(DmClientQueueOnTheBus, AStartAnsweredAfterItsCallerGaveUpIsStopped) {
    Process probe = Probe({"late"});
    EXPECT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
    EXPECT_EQ(probe.Stdout(), "stopped :105");
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.message == "dmclient: dm_start_display answered :105 after its caller gave up";
    }));
}

TEST_F(DmClientQueueOnTheBus, StartsGoOutTogetherUpToTheBound) {
    constexpr int kCallers = 20;
    Process probe = Probe({"parallel", std::to_string(kCallers)});
    ASSERT_EQ(probe.Wait(0ms), 0) << probe.Stderr();
    EXPECT_EQ(probe.Stdout(), std::to_string(kDmParallelStarts) + " " + std::to_string(kCallers))
        << "the most starts out at once, and the callers that got a display";
}

}  // namespace
}  // namespace hvdm_test
