// The send loop of a station link: everything a link sends to its device
// once the session runs goes out from the link thread, in passes about 1 ms
// apart, each serving the work below in this fixed order. The timer's tick
// flags set the rates; each consumer takes its own bit.
#pragma once

#include <chrono>
#include <functional>

struct LinkState;

class LinkSendWork {
public:
    virtual ~LinkSendWork() = default;
    virtual void SendAudio() = 0;
    virtual void SendStreamFrame() = 0;
    virtual void RelayVideo() = 0;
    virtual void SendUsb() = 0;
    virtual void SendHidControl() = 0;
    // Called only while the tick flags have kTickControl; it clears the bit
    // itself (one atomic AND) and ends the loop on a stop request.
    virtual void ControlTick() = 0;
};

using LinkSleep = std::function<void(std::chrono::microseconds)>;
// usleep, which a timer signal may cut short.
void SleepOnLinkThread(std::chrono::microseconds duration);

constexpr std::chrono::microseconds kSendLoopStartDelay{200};
constexpr std::chrono::microseconds kSendLoopPass{1000};

// Runs passes while the running flag is 1; marks the send-loop pid while it
// runs. Failures of the work are the work's own: only the running flag ends
// the loop. Always 0.
int SendLoop(LinkState& state, LinkSendWork& work, const LinkSleep& sleep = SleepOnLinkThread);
