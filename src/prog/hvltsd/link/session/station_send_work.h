// The send loop's work for a station link with a session. The audio, USB,
// stream and hid-control senders join as their channels are built; until
// then their steps only take their tick bits, so that nothing piles up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kdrv/stream_notice.h"
#include "link/framing/slot_io.h"
#include "link/session/audio_channel.h"
#include "link/session/input_endpoints.h"
#include "link/session/link_waiter.h"
#include "link/session/send_loop.h"
#include "link/session/station_segment.h"
#include "link/session/stream_notice_socket.h"
#include "link/session/video_relay.h"
#include "link/usb/usb_redirector.h"

class StationSendWork : public LinkSendWork {
public:
    // `control_tick` runs the control work; empty: only the stop request is
    // served (clears kTickControl, ends the loop on a stop request). `audio`,
    // `input` and `usb` (null without the channel) must outlive the work.
    // With a `waiter` (which must outlive the work and `audio`) the loop
    // sleeps in Wait; without one each pass polls its sources.
    StationSendWork(SlotLink& link, StationSegment& segment, std::function<void()> control_tick = {},
                    AudioChannel* audio = nullptr, InputEndpoints* input = nullptr, UsbRedirector* usb = nullptr,
                    LinkWaiter* waiter = nullptr);

    // The send loop's sleep between passes: at most `pass` while work is
    // left (a tick bit not yet taken, a video round to finish, an audio
    // report), else until the timer, a watched descriptor or a wake.
    void Wait(std::chrono::microseconds pass);

    void SendAudio() override;
    // Polls the stream notice socket (bound once the display is known), then
    // sends a stream frame on tick bit 0x4.
    void SendStreamFrame() override;
    // Sends a stream header (kStreamHeaderKind) or control message on the stream slot.
    void SendStreamControl(uint32_t kind, uint32_t value);
    void RelayVideo() override;
    // One message of the USB redirection, even while sending is suspended.
    void SendUsb() override;
    void SendHidControl() override;
    void ControlTick() override;

    // Folder of the stream notice socket (tests).
    void SetStreamNoticeDir(std::string dir) { notice_dir_ = std::move(dir); }

private:
    void PollStreamNotice();
    // Sends the body in the send buffer (behind the header's room) on the role's slot.
    bool SendBody(ChannelRole role, size_t length) { return SendMessage(role, send_buffer_, length); }
    // Sends `length` body bytes of `message`, whose first bytes are the header's room.
    bool SendMessage(ChannelRole role, std::span<uint8_t> message, size_t length);

    SlotLink& link_;
    StationSegment& segment_;
    std::function<void()> control_tick_;
    AudioChannel* audio_;
    InputEndpoints* input_;
    UsbRedirector* usb_;
    std::vector<uint8_t> send_buffer_;
    std::vector<uint8_t> stream_buffer_;
    // Frames since the last header or control message.
    uint32_t stream_frames_ = 0;
    std::string notice_dir_ = kStreamNoticeDir;
    int notice_display_ = -1;  // the display the socket was bound (or tried) for
    StreamNoticeSocket notice_{kStreamFaultLogInterval};
    VideoRelay video_;
    LinkWaiter* waiter_;
    bool notice_ready_ = false;  // the waiter saw datagrams on the notice socket
};

// The control work of a link without a control channel: the stop request.
void StopRequestTick(LinkState& state);
