#include "link/session/station_link.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "link/common/link_signals.h"
#include "link/common/link_state.h"
#include "link/framing/crypt_packet_protection.h"
#include "link/session/station_send_work.h"
#include "sys/log.h"

StationLink::StationLink(LinkState& state, int socket, const SlotTable& slots, SlotDispatcher& dispatcher,
                         PacketProtection* protection, bool frame_buffer_attached, SendLoop send_loop)
    : slot_link_{state, socket, slots, protection},
      dispatcher_(dispatcher),
      frame_buffer_attached_(frame_buffer_attached),
      send_loop_(std::move(send_loop)) {
    state.link_ready.store(1);
}

StationLink::StationLink(LinkState& state, const SessionSetupRecord& record, cryptlib::CryptDataContext* crypt,
                         SlotDispatcher& dispatcher, StationLinkOptions options)
    : slot_link_{state, record.device_socket, SetupSlots(record), nullptr},
      dispatcher_(dispatcher),
      frame_buffer_attached_(false) {
    state.link_ready.store(0);
    state.running.store(0);
    state.send_loop_pid.store(0);
    state.receive_pid.store(0);
    state.keyboard_ready.store(0);
    state.mouse_ready.store(0);
    if (crypt) {
        protection_ = std::make_unique<CryptPacketProtection>(*crypt);
        slot_link_.protection = protection_.get();
    }
    segment_ = std::make_unique<StationSegment>(record, slot_link_.slots, options.segment);
    if (!segment_->Ready()) return;
    frame_buffer_attached_ = true;
    state.tick_flags.store(0);
    // Without its waiter the loop still runs, polling each millisecond.
    waiter_ = std::make_unique<LinkWaiter>(state);
    if (!waiter_->Ready()) {
        HV_LOG(LOG_LEVEL_ERROR, "Send loop: no wait set (%s); polling instead", strerror(errno));
        waiter_.reset();
    }
    if (slot_link_.slots[ChannelRole::kAudio].flags & kSlotPresent) {
        audio_ = std::make_unique<AudioChannel>();
        audio_->Open(record.station_id);
    }
    if (slot_link_.slots[ChannelRole::kInput].flags & kSlotPresent)
        input_ = std::make_unique<InputEndpoints>(state, record.station_id, record.width, record.height);
    if (const SlotEntry& usb = slot_link_.slots[ChannelRole::kUsb]; usb.flags & kSlotPresent) {
        usb_ =
            std::make_unique<UsbRedirector>(options.remote_hcd ? std::move(options.remote_hcd) : RemoteHcdNodeOpener());
        usb_->Init(slot_link_.slots.usb_version, usb.flags, record.station_id);
        usb_->SetWake([&state] { WakeLinkThread(state); });
    }
    // Suspended here, before the link thread exists, so that the session
    // start's resume can never come first.
    state.sending_suspended.store(kSendingSuspendedByRun);
    send_work_ = std::make_unique<StationSendWork>(slot_link_, *segment_, std::move(options.control_tick), audio_.get(),
                                                   input_.get(), usb_.get(), waiter_.get());
    send_loop_ = [this](StationLink&) {
        ::SendLoop(slot_link_.state, *send_work_, [this](std::chrono::microseconds pass) { send_work_->Wait(pass); });
    };
    state.link_ready.store(1);
}

StationLink::~StationLink() {
    slot_link_.state.keyboard_ready.store(0);
    slot_link_.state.mouse_ready.store(0);
    slot_link_.state.link_ready.store(0);
    // A link that never ran still owns its socket.
    if (slot_link_.socket >= 0) close(slot_link_.socket);
}

void* StationLink::ReceiveThread(void* self) {
    auto* link = static_cast<StationLink*>(self);
    threadKeldRecv(link->slot_link_, link->dispatcher_);
    return nullptr;
}

void StationLink::WaitForStop(StationLink& link) {
    LinkState& state = link.slot_link_.state;
    state.send_loop_pid.store(getpid());
    while (state.running.load() == 1) {
        pause();  // the 10 ms timer wakes us at the latest
        if (state.stop_request.load()) state.running.store(0);
    }
    state.send_loop_pid.store(0);
}

void StationLink::Run() {
    if (!frame_buffer_attached_ || !slot_link_.state.link_ready.load()) {
        HV_LOG(LOG_LEVEL_ERROR, "Unsuccessful drivers initialization");
        return;
    }
    slot_link_.state.running.store(1);
    slot_link_.state.tick_flags.store(0);
    // A session's link was suspended when it was built and may be resumed by now.
    if (!segment_) slot_link_.state.sending_suspended.store(kSendingSuspendedByRun);

    if (int error = pthread_create(&receive_thread_, nullptr, ReceiveThread, this); error > 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Error pthread_create\n");
        slot_link_.state.running.store(0);
        return;
    }
    InstallLinkSignals();
    // Before the timer signals are unblocked: the endpoint threads keep them blocked.
    if (input_) input_->Start();
    UnblockLinkTimerSignals();
    // A session's loop takes its ticks from the waiter's timer, not from SIGALRM.
    const bool timer_set = waiter_ ? waiter_->StartTimer() : SetLinkTimer(true) == 0;
    if (!timer_set) {
        // The receive thread runs already: it must be stopped before the
        // link is destroyed, so go through the teardown.
        HV_LOG(LOG_LEVEL_ERROR, "can't init timer");
    } else {
        try {
            send_loop_(*this);
        } catch (const std::exception& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Send loop failed: %s", error.what());
        }
    }
    Teardown();
}

void StationLink::Teardown() {
    SetLinkTimer(false);
    // Shut down first: the device sees the end at once and a blocked receive
    // returns. The descriptor is closed only after the receive thread has
    // ended, so that its number cannot be reused under a running recv.
    shutdown(slot_link_.socket, SHUT_RDWR);
    slot_link_.state.running.store(0);
    usleep(100);
    if (pid_t receive_pid = slot_link_.state.receive_pid.load(); receive_pid != 0) {
        if (pthread_kill(receive_thread_, SIGTERM) != 0) {
            HV_LOG(LOG_LEVEL_ERROR, "Cannot kill RECV thread (pid:%d).\n", receive_pid);
        } else {
            slot_link_.state.receive_pid.store(0);
        }
    }
    pthread_join(receive_thread_, nullptr);
    if (input_) input_->Stop();
    close(slot_link_.socket);
    slot_link_.socket = -1;
}

void SetSendingSuspended(LinkState& state, bool resume) {
    if (resume)
        state.sending_suspended.exchange(0);
    else
        state.sending_suspended.fetch_or(kSendingSuspendedByRun);
}

void* StationLinkThread(void* station_link) {
    auto* link = static_cast<StationLink*>(station_link);
    try {
        link->Run();
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Link thread failed: %s", error.what());
    }
    delete link;
    return nullptr;
}
