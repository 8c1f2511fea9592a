#include "link/session/station_send_work.h"

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "sys/log.h"

void StopRequestTick(LinkState& state) {
    state.tick_flags.fetch_and(~kTickControl);
    if (state.stop_request.load()) state.running.store(0);
}

StationSendWork::StationSendWork(SlotLink& link, StationSegment& segment, std::function<void()> control_tick,
                                 AudioChannel* audio, InputEndpoints* input)
    : link_(link),
      segment_(segment),
      control_tick_(std::move(control_tick)),
      audio_(audio),
      input_(input),
      send_buffer_(kSlotHeaderSize + kMaxReceiveBody),
      video_(link.state, segment, [this](std::span<uint8_t> message, size_t length) {
          return SendMessage(ChannelRole::kVideo, message, length);
      }) {}

void StationSendWork::SendStreamFrame() { TakeTickFlag(link_.state, kTickStreamFrame); }

bool StationSendWork::SendMessage(ChannelRole role, std::span<uint8_t> message, size_t length) {
    const SlotHeader header{static_cast<uint32_t>(length), kServerHeaderFlags, link_.slots[role].id, 0};
    EncodeSlotHeader(header, message.first<kSlotHeaderSize>());
    return SendSlotMessage(link_, message.first(kSlotHeaderSize + length)) > 0;
}

void StationSendWork::SendAudio() {
    if (!audio_) return;
    const size_t length = audio_->ReadSink(std::span(send_buffer_).subspan(kSlotHeaderSize));
    // While suspended, what was read is dropped.
    if (length > 0 && link_.state.sending_suspended.load() == 0) SendBody(ChannelRole::kAudio, length);
}

void StationSendWork::SendHidControl() {
    if (!TakeTickFlag(link_.state, kTickHidControl) || !input_) return;
    auto body = std::span(send_buffer_).subspan(kSlotHeaderSize).first<HVXHID_HIDCTL_USED>();
    if (input_->ReadHidControl(body) && link_.state.sending_suspended.load() == 0)
        SendBody(ChannelRole::kInput, body.size());
}

void StationSendWork::ControlTick() {
    if (control_tick_)
        control_tick_();
    else
        StopRequestTick(link_.state);
}

void StationSendWork::RelayVideo() {
    video_.Run((link_.slots[ChannelRole::kVideo].flags & kSlotPresent) != 0, send_buffer_);
}
