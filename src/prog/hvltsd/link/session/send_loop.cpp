/*
 * Runs the work on the calling thread and takes its pauses from the passed-in sleep, so a caller
 * can replace the pacing.
 */
#include "link/session/send_loop.h"

#include <unistd.h>

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"

void SleepOnLinkThread(std::chrono::microseconds duration) { usleep(static_cast<useconds_t>(duration.count())); }

int SendLoop(LinkState& state, LinkSendWork& work, const LinkSleep& sleep) {
    state.send_loop_pid.store(getpid());
    sleep(kSendLoopStartDelay);
    // Every timer bit comes first after two ticks (20 ms).
    SetTickCounters(state, kFirstTickCount);
    // Tested once per pass: if the flag changes midway, the rest of the pass and its sleep still
    // run.
    while (state.running.load() == 1) {
        work.SendAudio();
        work.SendStreamFrame();
        work.RelayVideo();
        work.SendUsb();
        work.SendHidControl();
        if (state.tick_flags.load() & kTickControl) work.ControlTick();
        sleep(kSendLoopPass);
    }
    state.send_loop_pid.store(0);
    return 0;
}
