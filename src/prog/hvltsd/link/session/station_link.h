// The run-time object of a link process once its session exists: the device
// socket with its slot table, the receive thread and the send loop.
#pragma once

#include <pthread.h>

#include <functional>
#include <memory>

#include "cryptlib/crypt_context.h"
#include "link/framing/slot_io.h"
#include "link/session/audio_channel.h"
#include "link/session/input_endpoints.h"
#include "link/session/link_waiter.h"
#include "link/session/send_loop.h"
#include "link/session/session_setup_record.h"
#include "link/session/station_segment.h"
#include "link/usb/usb_redirector.h"

struct StationLinkOptions {
    StationSegmentOptions segment;
    // The control work of the send loop; empty: only the stop request.
    std::function<void()> control_tick;
    // Opens the channels of the USB redirection; empty: the host
    // controller's control node.
    RemoteHcdOpener remote_hcd = {};
};

class StationSendWork;

class StationLink {
public:
    // The send loop runs on the link thread until the running flag is 0.
    using SendLoop = std::function<void(StationLink&)>;

    // `frame_buffer_attached` tells whether the station's video device is
    // attached; without it the link does not run.
    StationLink(LinkState& state, int socket, const SlotTable& slots, SlotDispatcher& dispatcher,
                PacketProtection* protection, bool frame_buffer_attached, SendLoop send_loop = WaitForStop);
    // The link of a session: attaches the station's video device and sets up
    // the encoder and the send loop's work from the record. `crypt` (may be
    // null) protects the slots that ask for it and must outlive the link.
    // The link runs only when this ended with the link-ready flag set.
    StationLink(LinkState& state, const SessionSetupRecord& record, cryptlib::CryptDataContext* crypt,
                SlotDispatcher& dispatcher, StationLinkOptions options = {});
    ~StationLink();
    StationLink(const StationLink&) = delete;
    StationLink& operator=(const StationLink&) = delete;

    // The body of the link: starts the receive thread, the signals and the
    // timer, runs the send loop, then tears the link down. Returns when the
    // link has ended; the device socket is then closed.
    void Run();

    SlotLink& Slots() { return slot_link_; }
    // Null for a link built without a record.
    StationSegment* Segment() { return segment_.get(); }
    // Null unless the device has the channel (and the link a record).
    AudioChannel* Audio() { return audio_.get(); }
    InputEndpoints* Input() { return input_.get(); }
    // Null unless the device has the USB channel.
    UsbRedirector* Usb() { return usb_.get(); }

    // The send loop of a link with nothing to send: sleeps from one signal
    // to the next and ends the link on a stop request.
    static void WaitForStop(StationLink& link);

private:
    static void* ReceiveThread(void* self);
    void Teardown();

    SlotLink slot_link_;
    SlotDispatcher& dispatcher_;
    std::unique_ptr<PacketProtection> protection_;
    std::unique_ptr<StationSegment> segment_;
    // Where a session's send loop sleeps; outlives the channels that it watches.
    std::unique_ptr<LinkWaiter> waiter_;
    // Before the send work, which uses them; destroyed after it.
    std::unique_ptr<AudioChannel> audio_;
    std::unique_ptr<InputEndpoints> input_;
    std::unique_ptr<UsbRedirector> usb_;
    std::unique_ptr<StationSendWork> send_work_;
    bool frame_buffer_attached_;
    SendLoop send_loop_;
    pthread_t receive_thread_{};
};

// Thread entry for a heap-allocated StationLink: runs it, then destroys it.
void* StationLinkThread(void* station_link);

// Resume true: sending goes on (the word exchanged with 0); false: sending
// is suspended (15 ORed in).
void SetSendingSuspended(LinkState& state, bool resume);
