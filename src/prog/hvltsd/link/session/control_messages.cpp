/*
 * Handles the link's control messages in both directions between the device, the daemon's message
 * queue and two callbacks. HandleControlMessage sorts what the device sends: it keeps a PING for
 * later, passes a property reply to the queue or starts a USB attach. ControlTick does the
 * sending, with its own PINGs, the PONG for a kept PING, and queued messages for the device. The
 * kept PING is the state these two share, and ping_mutex guards it.
 */
#include "link/session/control_messages.h"

#include <sys/msg.h>

#include <algorithm>
#include <cstring>

#include "cryptlib/packet.h"
#include "kdrv/station_queue.h"
#include "link/common/link_state.h"
#include "link/framing/slot_roles.h"
#include "linkwire/control_messages.h"
#include "sys/log.h"

using linkwire::GetU32;
using linkwire::kCmdPing;
using linkwire::kCmdPong;
using linkwire::kCmdPropertyReply;
using linkwire::kCmdPropertyRequest;
using linkwire::kCmdUsbAttach;
using linkwire::kCommandSize;
using linkwire::PutU32;

namespace {

// A result of 0 can also mean that the body was too short, so callers check the size first.
uint32_t command_of(std::span<const uint8_t> body) {
    uint32_t command = 0;
    GetU32(body, 0, command);
    return command;
}

void keep_ping(ControlChannel& channel, std::span<const uint8_t> body) {
    std::lock_guard lock(channel.ping_mutex);
    if (channel.ping_waiting) return;  // one PONG answers the PINGs of one tick
    // The copy is bounded so that the device cannot decide how much is held for the PONG.
    size_t kept = std::min(body.size(), kMaxPingCopy);
    channel.waiting_ping.assign(body.begin(), body.begin() + static_cast<ptrdiff_t>(kept));
    channel.ping_waiting = true;
}

// The reply is unprotected with the link's crypt context before it reaches the daemon. Without a
// context or a queue it is dropped silently.
void relay_reply_to_daemon(ControlChannel& channel, std::span<uint8_t> body) {
    if (!channel.crypt || channel.station_queue < 0) return;
    auto packet = body.subspan(kCommandSize);
    // The length goes in as the protected size and comes back as the size of the content, which
    // then starts at packet.data(). It is checked against the packet again before it is used for
    // copying.
    int32_t length = static_cast<int32_t>(packet.size());
    if (cryptlib::UnprotectPacket(*channel.crypt, packet, length, 0) != cryptlib::kCryptSuccess || length < 0 ||
        static_cast<size_t>(length) > packet.size()) {
        LogPeerFault(channel.link, "Dropped a property reply that failed its check");
        return;
    }
    // The command word shares the queue message's data area with the content, so both together
    // must fit.
    if (static_cast<size_t>(length) + kCommandSize > STATION_QUEUE_DATA_SIZE) {
        LogPeerFault(channel.link, "Dropped a property reply of %d bytes", length);
        return;
    }
    StationQueueMessage message{};
    message.type = STATION_QUEUE_TO_DAEMON;
    PutU32(std::span(message.data), 0, kCmdPropertyReply);
    std::memcpy(message.data + kCommandSize, packet.data(), static_cast<size_t>(length));
    // A full or removed queue loses the reply; the link never waits for the daemon.
    msgsnd(channel.station_queue, &message, static_cast<size_t>(length) + kCommandSize, IPC_NOWAIT);
}

void request_usb_attach(ControlChannel& channel, std::span<const uint8_t> body) {
    auto text = body.subspan(kCommandSize);
    // The bus id ends at the first zero byte, or at the end of the body when there is none.
    auto end = std::find(text.begin(), text.end(), uint8_t{0});
    std::string bus_id(text.begin(), end);
    if (channel.attach) channel.attach(channel.peer_address, bus_id);
}

// Builds the body of one queue message for the device; empty when it is dropped.
std::vector<uint8_t> device_body_of(ControlChannel& channel, std::span<const uint8_t> data) {
    if (data.size() < kCommandSize) return {};
    // Messages other than property requests pass unchanged and need no crypt context.
    if (command_of(data) != kCmdPropertyRequest) return {data.begin(), data.end()};
    if (!channel.crypt) return {};
    // The size is rounded up to a multiple of 8: 13 becomes 16, and 16 stays 16. The bytes added
    // stay zero.
    size_t rounded = (data.size() + 7) / 8 * 8;
    // When the data size is already a multiple of 8, the copy below fits only while
    // kRelayedRequestOverhead is no larger than kCommandSize. Keep that in mind when changing
    // either.
    std::vector<uint8_t> payload(rounded - kRelayedRequestOverhead, 0);
    std::copy(data.begin() + kCommandSize, data.end(), payload.begin());
    std::vector<uint8_t> body(kCommandSize + rounded, 0);
    PutU32(body, 0, kCmdPropertyRequest);
    if (cryptlib::ProtectPacket(*channel.crypt, std::span(body).subspan(kCommandSize), payload, kRelayedRequestOverhead,
                                0) != cryptlib::kCryptSuccess) {
        HV_LOG(LOG_LEVEL_ERROR, "Dropped a property request that could not be protected");
        return {};
    }
    return body;
}

// Takes at most one message per call, so a full queue is worked off over several ticks.
void relay_queue_to_device(ControlChannel& channel) {
    if (channel.station_queue < 0) return;
    StationQueueMessage message{};
    ssize_t length =
        msgrcv(channel.station_queue, &message, STATION_QUEUE_DATA_SIZE, STATION_QUEUE_TO_DEVICE, IPC_NOWAIT);
    // An empty queue gives -1 because of IPC_NOWAIT; that is the normal case and is not logged.
    if (length <= 0) return;
    std::vector<uint8_t> body = device_body_of(channel, std::span(message.data).first(static_cast<size_t>(length)));
    if (!body.empty()) SendControlBody(channel.link, body);
}

void take_user_started(ControlChannel& channel) {
    // Without a callback the message is left in the queue, so it can still be delivered once
    // user_started is set.
    if (channel.station_queue < 0 || !channel.user_started) return;
    StationQueueMessage message{};
    const ssize_t length =
        msgrcv(channel.station_queue, &message, STATION_QUEUE_DATA_SIZE, STATION_QUEUE_USER_STARTED, IPC_NOWAIT);
    if (length <= 0) return;
    const auto* text = reinterpret_cast<const char*>(message.data);
    // The text may fill the message without a closing zero, so the received length bounds it.
    channel.user_started(std::string(text, strnlen(text, static_cast<size_t>(length))));
}

}  // namespace

// user_started is not among the arguments; until it is set, ControlTick skips those messages.
ControlChannel::ControlChannel(SlotLink& slot_link, cryptlib::CryptDataContext* crypt_context, int queue,
                               UsbAttachRunner attach_runner, std::string address, std::function<time_t()> clock_fn)
    : link(slot_link),
      crypt(crypt_context),
      station_queue(queue),
      attach(std::move(attach_runner)),
      peer_address(std::move(address)),
      clock(std::move(clock_fn)) {}

ssize_t SendControlBody(SlotLink& link, std::span<const uint8_t> body) {
    return SendSlotMessage(link, linkwire::FrameControlMessage(body));
}

void HandleControlMessage(ControlChannel& channel, std::span<uint8_t> body) {
    // The handlers cut off the command word with subspan, which requires at least that many bytes.
    if (body.size() < kCommandSize) return;
    switch (command_of(body)) {
    case kCmdPing: keep_ping(channel, body); break;
    case kCmdPropertyReply: relay_reply_to_daemon(channel, body); break;
    case kCmdUsbAttach: request_usb_attach(channel, body); break;
    default: break;  // PONGs and anything unknown
    }
}

void ControlTick(ControlChannel& channel) {
    if (!channel.ticked) {
        channel.ticked = true;
        // The first tick only starts the interval, so no PING goes out at once.
        channel.last_ping = channel.clock();
    }
    // Cleared before the work, so a tick flagged meanwhile remains set for another pass. The other
    // flags are left alone.
    channel.link.state.tick_flags.fetch_and(~kTickControl);

    // The interval must be exceeded, not just reached, before the next PING is sent.
    if (channel.clock() - kServerPingInterval > channel.last_ping) {
        std::vector<uint8_t> ping(linkwire::kServerPingBody, 0);
        PutU32(ping, 0, kCmdPing);
        std::memcpy(ping.data() + kCommandSize, linkwire::kServerPingText, sizeof linkwire::kServerPingText);
        SendControlBody(channel.link, ping);
        channel.last_ping = channel.clock();
    }
    // Checked before the queue is read, so a stopping link takes no message it would not deliver.
    if (channel.link.state.stop_request.load()) {
        channel.link.state.running.store(0);
        return;
    }
    // Comes before the PONG because that branch returns early and would put this message off.
    take_user_started(channel);
    std::vector<uint8_t> pong;
    {
        // The lock covers just the swap; sending under it would make keep_ping wait for the link.
        std::lock_guard lock(channel.ping_mutex);
        if (channel.ping_waiting) {
            pong.swap(channel.waiting_ping);
            channel.ping_waiting = false;
        }
    }
    if (!pong.empty()) {
        // The PONG is the kept PING with its command word replaced, so the rest of the body goes
        // back as it came.
        PutU32(pong, 0, kCmdPong);
        SendControlBody(channel.link, pong);
        // After a PONG, the queue waits for the next tick.
        return;
    }
    relay_queue_to_device(channel);
}
