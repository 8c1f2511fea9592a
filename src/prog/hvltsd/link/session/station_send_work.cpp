#include "link/session/station_send_work.h"

#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "sys/log.h"

namespace {

// Cell packets per pass: audio, input and control get a turn in between.
constexpr int kVideoRoundsPerPass = 2;

}  // namespace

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
      send_buffer_(kSlotHeaderSize + kMaxReceiveBody) {}

void StationSendWork::SendStreamFrame() { TakeTickFlag(link_.state, kTickStreamFrame); }

bool StationSendWork::SendBody(ChannelRole role, size_t length) {
    const SlotHeader header{static_cast<uint32_t>(length), kServerHeaderFlags, link_.slots[role].id, 0};
    EncodeSlotHeader(header, std::span(send_buffer_).first<kSlotHeaderSize>());
    return SendSlotMessage(link_, std::span(send_buffer_).first(kSlotHeaderSize + length)) > 0;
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
    const bool ticked = TakeTickFlag(link_.state, kTickVideo);
    if (!ticked && !(link_.state.tick_flags.load() & kTickVideoMore)) return;
    const SlotEntry& video = link_.slots[ChannelRole::kVideo];
    IScreenEncoder* encoder = segment_.Encoder();
    if ((video.flags & kSlotPresent) && encoder && link_.state.sending_suspended.load() == 0) {
        std::span<uint8_t> body = std::span(send_buffer_).subspan(kSlotHeaderSize);
        for (int round = 1; round <= kVideoRoundsPerPass; ++round) {
            const int length = encoder->BuildPacket(body);
            if (length < 1 || static_cast<size_t>(length) > body.size()) break;
            if (!SendBody(ChannelRole::kVideo, static_cast<size_t>(length))) {
                HV_LOG(LOG_LEVEL_ERROR, " video data not sent ");
                break;
            }
            if (round == kVideoRoundsPerPass) {
                link_.state.tick_flags.fetch_or(kTickVideoMore);
                return;
            }
        }
    }
    link_.state.tick_flags.fetch_and(~kTickVideoMore);
}
