// The send loop's work for a station link with a session. The audio, USB,
// stream and hid-control senders join as their channels are built; until
// then their steps only take their tick bits, so that nothing piles up.
#pragma once

#include <functional>
#include <vector>

#include "link/framing/slot_io.h"
#include "link/session/send_loop.h"
#include "link/session/station_segment.h"

class StationSendWork : public LinkSendWork {
public:
    // `control_tick` runs the control work; empty: only the stop request is
    // served (clears kTickControl, ends the loop on a stop request).
    StationSendWork(SlotLink& link, StationSegment& segment, std::function<void()> control_tick = {});

    void PollUsbStartMessage() override {}
    void SendAudio() override {}
    void SendStreamFrame() override;
    void RelayVideo() override;
    void SendUsb() override {}
    void SendHidControl() override;
    void ControlTick() override;

private:
    SlotLink& link_;
    StationSegment& segment_;
    std::function<void()> control_tick_;
    std::vector<uint8_t> send_buffer_;
};

// The control work of a link without a control channel: the stop request.
void StopRequestTick(LinkState& state);
