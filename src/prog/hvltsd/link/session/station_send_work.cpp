/*
 * Does the sending for a session's link: the senders fetch data from their source, place it behind
 * room for a slot header and send it on the slot of their role. Tick bits in the link state mark
 * work that is due, and with a waiter the thread sleeps in between. Audio, USB, hid control and
 * the video relay share one buffer, so the steps must run one after another on a single thread.
 * Stream messages have a buffer of their own.
 */
#include "link/session/station_send_work.h"

#include "kdrv/stream_notice.h"
#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "sys/log.h"

void StopRequestTick(LinkState& state) {
    // Cleared before the stop request is read, so a tick raised in between survives for the next
    // pass.
    state.tick_flags.fetch_and(~kTickControl);
    if (state.stop_request.load()) state.running.store(0);
}

// The video relay's callbacks keep this object's address, so it must stay in place once built.
StationSendWork::StationSendWork(SlotLink& link, StationSegment& segment, std::function<void()> control_tick,
                                 AudioChannel* audio, InputEndpoints* input, UsbRedirector* usb, LinkWaiter* waiter)
    : link_(link),
      segment_(segment),
      control_tick_(std::move(control_tick)),
      audio_(audio),
      input_(input),
      usb_(usb),
      send_buffer_(kSlotHeaderSize + kMaxReceiveBody),
      video_(
          link.state, segment,
          [this](std::span<uint8_t> message, size_t length) {
              return SendMessage(ChannelRole::kVideo, message, length);
          },
          [this](uint32_t value) { SendStreamControl(kStreamControlKind, value); }),
      waiter_(waiter) {
    // Without a grabber this buffer stays empty; both stream senders return before touching it in
    // that case.
    if (HTSGrabber* grabber = segment_.Grabber()) stream_buffer_.resize(kSlotHeaderSize + grabber->MaxBody());
    if (waiter_ && audio_) {
        audio_->LookUpWhenAsked();
        waiter_->Watch(LinkWaiter::kAudioFolder, audio_->FolderDescriptor());
        // The callback holds the waiter's pointer and not this object, so the audio channel may
        // still call it after the send work is gone, as long as the waiter lives.
        audio_->SetSinkWatch([waiter](int fd) { waiter->Watch(LinkWaiter::kAudioSink, fd); });
    }
}

void StationSendWork::Wait(std::chrono::microseconds pass) {
    if (!waiter_) {
        SleepOnLinkThread(pass);
        return;
    }
    // The sink is armed only when its data is wanted; otherwise a readable sink could end each
    // sleep at once.
    if (audio_ && audio_->WantsSink()) waiter_->Arm(LinkWaiter::kAudioSink);
    waiter_->Arm(LinkWaiter::kAudioFolder);
    waiter_->Arm(LinkWaiter::kStreamNotice);
    const bool work_left = link_.state.tick_flags.load() != 0 || (audio_ && audio_->ReportDue());
    // Rounded up, so that a short pass does not become a timeout of 0 and a busy loop: 250 us
    // gives 1249 / 1000 = 1 ms. With no work left, -1 sets no time limit.
    const auto pass_ms = static_cast<int>((pass.count() + 999) / 1000);
    const uint32_t ready = waiter_->Wait(work_left ? pass_ms : -1);
    if (audio_ && (ready & (1u << LinkWaiter::kAudioFolder))) audio_->TakeFolderChanges();
    // Only noted here; the flag stays set until PollStreamNotice reads the socket.
    if (ready & (1u << LinkWaiter::kStreamNotice)) notice_ready_ = true;
}

void StationSendWork::PollStreamNotice() {
    if (!segment_.Grabber()) return;
    if (!notice_.Bound()) {
        const int display = link_.state.display_number.load();
        // A negative number means that the display is not known yet. Remembering the display tried
        // keeps a failed bind from being repeated on each pass; only a new number leads to another
        // try.
        if (display < 0 || display == notice_display_) return;
        notice_display_ = display;
        if (notice_.Bind(stream_notice_path(notice_dir_, display)) && waiter_)
            waiter_->Watch(LinkWaiter::kStreamNotice, notice_.Descriptor());
        return;
    }
    // A sleeping loop reads the socket only when the waiter saw datagrams.
    if (waiter_ && !notice_ready_) return;
    notice_ready_ = false;
    // A user's GL program cannot signal the root link: its datagram stands
    // for the flags and the signal a root producer would give.
    if (notice_.Take() > 0) {
        // Atomic, because producers outside this process change the same word. However many
        // datagrams were waiting, they lead to one frame.
        __atomic_fetch_or(&segment_.Record()->stream_flags, kStreamPictureReady | kStreamStartRequested,
                          __ATOMIC_ACQ_REL);
        link_.state.tick_flags.fetch_or(kTickStreamFrame);
    }
}

void StationSendWork::SendStreamFrame() {
    PollStreamNotice();
    // Taken before the grabber is checked: a bit left set would hold Wait to short sleeps.
    if (!TakeTickFlag(link_.state, kTickStreamFrame)) return;
    HTSGrabber* grabber = segment_.Grabber();
    if (!grabber || !(link_.slots[ChannelRole::kStream].flags & kSlotPresent)) return;
    uint32_t& flags = segment_.Record()->stream_flags;
    // Reading and clearing in one step keeps a picture announced from now on for the next call.
    const uint32_t old =
        __atomic_fetch_and(&flags, ~(kStreamPictureReady | kStreamParametersChanged), __ATOMIC_ACQ_REL);
    if (!(old & kStreamPictureReady)) return;
    // A first picture with a start request sends start, header and then the frame twice. The
    // request bit stays set, but from then on the started bit wins, and a header goes out only
    // when parameters changed. With neither bit the picture is dropped.
    if (old & VDEV_STREAM_STARTED) {
        if (old & kStreamParametersChanged) SendStreamControl(kStreamHeaderKind, 0);
    } else if (old & kStreamStartRequested) {
        __atomic_fetch_or(&flags, VDEV_STREAM_STARTED, __ATOMIC_ACQ_REL);
        SendStreamControl(kStreamStartKind, 0);
        SendStreamControl(kStreamHeaderKind, 0);
    } else {
        return;
    }
    const std::span<uint8_t> body = std::span(stream_buffer_).subspan(kSlotHeaderSize);
    // Counted from the body. The message view starts equally far into the whole buffer, which
    // leaves exactly the header's room in front of the frame. An unscaled grab leaves it at 0.
    size_t offset = 0;
    const size_t length = segment_.UnscaledGrabbing() ? grabber->GrabUnscaled(body) : grabber->GrabFrame(body, offset);
    if (length == 0) return;
    // The header goes right before the frame, wherever the grab placed it.
    const std::span<uint8_t> message = std::span(stream_buffer_).subspan(offset);
    SendMessage(ChannelRole::kStream, message, length);
    // The first frame after a header or control message goes twice.
    if (stream_frames_++ == 0) {
        SendMessage(ChannelRole::kStream, message, length);
        ++stream_frames_;
    }
}

// Sends nothing when grabbing unscaled, so such frames go without headers. `value` matters only
// for control messages, not for a header.
void StationSendWork::SendStreamControl(uint32_t kind, uint32_t value) {
    HTSGrabber* grabber = segment_.Grabber();
    if (!grabber || segment_.UnscaledGrabbing() || !(link_.slots[ChannelRole::kStream].flags & kSlotPresent)) return;
    const std::span<uint8_t> body = std::span(stream_buffer_).subspan(kSlotHeaderSize);
    size_t length = 0;
    if (kind == kStreamHeaderKind)
        length = grabber->BuildStreamHeader(body);
    else
        length = grabber->BuildStreamControl(body, 2, kind == kStreamStartKind ? 13 : 14, 0, value);
    SendMessage(ChannelRole::kStream, stream_buffer_, length);
    stream_frames_ = 0;
}

// `length` counts the body alone, so `message` must hold at least kSlotHeaderSize + length bytes;
// the span does not check this.
bool StationSendWork::SendMessage(ChannelRole role, std::span<uint8_t> message, size_t length) {
    const SlotHeader header{static_cast<uint32_t>(length), kServerHeaderFlags, link_.slots[role].id, 0};
    EncodeSlotHeader(header, message.first<kSlotHeaderSize>());
    return SendSlotMessage(link_, message.first(kSlotHeaderSize + length)) > 0;
}

void StationSendWork::SendAudio() {
    if (!audio_) return;
    // Reading goes on while suspended, so that no backlog of old sound is sent after the resume.
    const size_t length = audio_->ReadSink(std::span(send_buffer_).subspan(kSlotHeaderSize));
    // While suspended, what was read is dropped.
    if (length > 0 && link_.state.sending_suspended.load() == 0) SendBody(ChannelRole::kAudio, length);
}

void StationSendWork::SendUsb() {
    if (!usb_) return;
    if (const size_t length = usb_->NextMessage(std::span(send_buffer_).subspan(kSlotHeaderSize)))
        SendBody(ChannelRole::kUsb, length);
}

void StationSendWork::SendHidControl() {
    // The bit is taken first, so it is used up even without input endpoints.
    if (!TakeTickFlag(link_.state, kTickHidControl) || !input_) return;
    auto body = std::span(send_buffer_).subspan(kSlotHeaderSize).first<HVXHID_HIDCTL_USED>();
    if (input_->ReadHidControl(body) && link_.state.sending_suspended.load() == 0)
        SendBody(ChannelRole::kInput, body.size());
}

void StationSendWork::ControlTick() {
    if (audio_) audio_->AskLookUp();
    // A given control_tick_ replaces StopRequestTick, so clearing kTickControl and serving the
    // stop request are then its job.
    if (control_tick_)
        control_tick_();
    else
        StopRequestTick(link_.state);
}

void StationSendWork::RelayVideo() {
    // The relay runs even without a video slot and is told so by the flag.
    video_.Run((link_.slots[ChannelRole::kVideo].flags & kSlotPresent) != 0, send_buffer_);
}
