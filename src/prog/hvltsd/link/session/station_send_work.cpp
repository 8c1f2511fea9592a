#include "link/session/station_send_work.h"

#include "link/common/link_state.h"
#include "sys/log.h"
#include "link/common/tick_flags.h"

namespace {

// Cell packets per pass: audio, input and control get a turn in between.
constexpr int kVideoRoundsPerPass = 2;

}  // namespace

void StopRequestTick() {
    g_link_state.tick_flags.fetch_and(~kTickControl);
    if (g_link_state.stop_request.load()) g_link_state.running.store(0);
}

StationSendWork::StationSendWork(SlotLink& link, StationSegment& segment, std::function<void()> control_tick)
    : link_(link),
      segment_(segment),
      control_tick_(std::move(control_tick)),
      send_buffer_(kSlotHeaderSize + kMaxReceiveBody) {}

void StationSendWork::SendStreamFrame() { TakeTickFlag(kTickStreamFrame); }

void StationSendWork::SendHidControl() { TakeTickFlag(kTickHidControl); }

void StationSendWork::ControlTick() {
    if (control_tick_)
        control_tick_();
    else
        StopRequestTick();
}

void StationSendWork::RelayVideo() {
    const bool ticked = TakeTickFlag(kTickVideo);
    if (!ticked && !(g_link_state.tick_flags.load() & kTickVideoMore)) return;
    const SlotEntry& video = link_.slots[ChannelRole::Video];
    IScreenEncoder* encoder = segment_.Encoder();
    if ((video.flags & kSlotPresent) && encoder && g_link_state.sending_suspended.load() == 0) {
        std::span<uint8_t> body = std::span(send_buffer_).subspan(kSlotHeaderSize);
        for (int round = 1; round <= kVideoRoundsPerPass; ++round) {
            const int length = encoder->BuildPacket(body);
            if (length < 1 || static_cast<size_t>(length) > body.size()) break;
            const SlotHeader header{static_cast<uint32_t>(length), kServerHeaderFlags, video.id, 0};
            EncodeSlotHeader(header, std::span(send_buffer_).first<kSlotHeaderSize>());
            if (SendSlotMessage(link_, std::span(send_buffer_).first(kSlotHeaderSize + length)) < 1) {
                HV_LOG(LOG_LEVEL_ERROR, " video data not sent ");
                break;
            }
            if (round == kVideoRoundsPerPass) {
                g_link_state.tick_flags.fetch_or(kTickVideoMore);
                return;
            }
        }
    }
    g_link_state.tick_flags.fetch_and(~kTickVideoMore);
}
