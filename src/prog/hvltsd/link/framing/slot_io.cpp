/*
 * Carries slot messages between the device socket and the session. Outgoing messages are looked up
 * by slot, protected if the slot asks for it, and written under the shared send lock. The receive
 * loop reads a header, then the body, removes any protection and hands the body to the dispatcher
 * by channel role. A running value of 1 keeps both directions going; the receive thread clears it
 * on its way out and wakes the send loop.
 */
#include "link/framing/slot_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "link/common/link_state.h"
#include "sys/log.h"

namespace {

bool running(const LinkState& state) { return state.running.load() == 1; }

bool suspended(const LinkState& state) { return state.sending_suspended.load() != 0; }

// Sends all of `bytes` under the send lock. A signal interrupts a blocked
// send; it is retried unless the link is stopping, so that a device which
// stops reading cannot hold the link thread for ever.
ssize_t send_whole(LinkState& state, int socket, std::span<const uint8_t> bytes, int flags) {
    std::lock_guard lock(LinkSendLock());
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, flags | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // Once the link is stopping, an EINTR falls into the error branch below, and a partly sent
        // message ends as -1.
        if (n < 0 && errno == EINTR && running(state) && !state.stop_request.load()) continue;
        if (n < 0) {
            HV_LOG(LOG_LEVEL_ERROR, "Error sending %d bytes: %s\n", static_cast<int>(bytes.size()), strerror(errno));
            return -1;
        }
        break;  // the peer takes no more data
    }
    return static_cast<ssize_t>(sent);
}

// Filters by role before the session sees a message: a 3-byte control body is dropped for want of
// a command word, while an empty USB body is passed on.
void dispatch(SlotLink& link, SlotDispatcher& dispatcher, ChannelRole role, uint16_t slot, std::span<uint8_t> body) {
    const LinkState& state = link.state;
    switch (role) {
    case ChannelRole::kControl:
        if (body.size() < sizeof(uint32_t)) {
            LogPeerFault(link, "Dropped a control message of %zu bytes without a command word", body.size());
            return;
        }
        break;
    case ChannelRole::kAudio:
    case ChannelRole::kInput:
        if (suspended(state)) return;  // nothing reaches the session before it is accepted
        break;
    case ChannelRole::kUsb: break;
    case ChannelRole::kVideo:
    case ChannelRole::kStream:
    case ChannelRole::kKite: return;  // carry nothing from the device
    }
    // A std::exception from one message is logged and the receive loop goes on; anything else
    // thrown travels up to threadKeldRecv.
    try {
        dispatcher.OnSlotMessage(role, body);
    } catch (const std::exception& error) {
        LogPeerFault(link, "Message on slot %u failed: %s", slot, error.what());
    }
}

}  // namespace

void LogPeerFault(SlotLink& link, const char* format, ...) {
    unsigned long suppressed = 0;
    if (!link.peer_faults.Allow(suppressed)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (suppressed == 0) {
        HV_LOG(LOG_LEVEL_ERROR, "%s", text);
    } else {
        HV_LOG(LOG_LEVEL_ERROR, "%s (%lu like lines suppressed)", text, suppressed);
    }
}

// Returns the bytes put on the socket, header and any protection overhead included, so for a
// protected slot the count can exceed message.size().
ssize_t SendSlotMessage(SlotLink& link, std::span<const uint8_t> message, int send_flags) {
    if (message.size() < kSlotHeaderSize) return -1;
    SlotHeader header = DecodeSlotHeader(message.first<kSlotHeaderSize>());
    const SlotEntry* entry = link.slots.Find(header.slot);
    if (!entry) return -1;
    if (!running(link.state)) return -1;

    if (!(entry->flags & kSlotProtected)) {
        // Without this check, a header claiming more than the span holds would make first() reach
        // past its end.
        if (header.length > message.size() - kSlotHeaderSize) {
            HV_LOG(LOG_LEVEL_ERROR, "Message on slot %u claims %u body bytes, has %zu", header.slot, header.length,
                   message.size() - kSlotHeaderSize);
            return -1;
        }
        return send_whole(link.state, link.socket, message.first(kSlotHeaderSize + header.length), send_flags);
    }

    auto body = message.subspan(kSlotHeaderSize);
    int cipher = SlotCipherIndex(entry->flags);
    // Without a protection object, or while it answers nullopt, the message is refused and not
    // sent in plain form.
    std::optional<uint32_t> overhead =
        link.protection ? link.protection->Overhead(static_cast<uint32_t>(body.size()), cipher) : std::nullopt;
    if (!overhead || *overhead > kMaxReceiveBody) return -1;
    size_t protected_length = body.size() + *overhead;
    if (protected_length > UINT32_MAX - kSlotHeaderSize) return -1;

    std::array<uint8_t, kSlotHeaderSize + kProtectedSendStackBody> stack_buffer;
    std::vector<uint8_t> heap_buffer;
    std::span<uint8_t> out;
    if (protected_length <= kProtectedSendStackBody) {
        out = std::span(stack_buffer).first(kSlotHeaderSize + protected_length);
    } else {
        // The vector is 16 bytes larger than needed, but out covers exactly header plus protected
        // body, the size that Protect requires.
        heap_buffer.resize(kSlotHeaderSize + protected_length + 16);
        out = std::span(heap_buffer).first(kSlotHeaderSize + protected_length);
    }
    // The header itself stays unprotected and must give the size that really follows: a 100-byte
    // payload with an overhead of 4 is announced as 104.
    header.length = static_cast<uint32_t>(protected_length);
    EncodeSlotHeader(header, out.first<kSlotHeaderSize>());
    if (!link.protection->Protect(out.subspan(kSlotHeaderSize), body, *overhead, cipher)) return -1;
    return send_whole(link.state, link.socket, out, send_flags);
}

// The result is the full buffer size or -1; bytes read before a failure are not reported to the
// caller, only logged as a count.
ssize_t ReadBytes(LinkState& state, int socket, std::span<uint8_t> buffer) {
    size_t read = 0;
    while (read < buffer.size()) {
        ssize_t n = recv(socket, buffer.data() + read, buffer.size() - read, MSG_WAITALL);
        if (n > 0) {
            read += static_cast<size_t>(n);  // a signal may end MSG_WAITALL early
            continue;
        }
        if (n < 0 && errno == EINTR && running(state)) continue;
        HV_LOG(LOG_LEVEL_ERROR, "Failed to read %d bytes (sockd=%d), is_read=%d bytes, to_read=%d bytes: %s\n",
               static_cast<int>(buffer.size()), socket, static_cast<int>(read), static_cast<int>(buffer.size() - read),
               n == 0 ? "connection closed by peer" : strerror(errno));
        return -1;
    }
    return static_cast<ssize_t>(read);
}

ReceiveEnd ReceiveSlotMessages(SlotLink& link, SlotDispatcher& dispatcher) {
    std::array<uint8_t, kReceiveStackBody> stack_body;
    while (running(link.state)) {
        std::array<uint8_t, kSlotHeaderSize> header_bytes;
        if (ReadBytes(link.state, link.socket, header_bytes) < 0) {
            HV_LOG(LOG_LEVEL_ERROR, "In threadKeldRecv: cannot receive data");
            link.state.running.store(0);
            return ReceiveEnd::kConnectionLost;
        }
        SlotHeader header = DecodeSlotHeader(header_bytes);
        if (header.length == 0) continue;  // keep-alive, on any slot
        // Tested before anything is allocated, so the length claimed by the device cannot request
        // more than kMaxReceiveBody.
        if (header.length > kMaxReceiveBody) {
            HV_LOG(LOG_LEVEL_ERROR,
                   "read_keld_stream: buffer overflow: plen=%u. There was probably a problem decoding the data "
                   "stream. Exiting.",
                   header.length);
            return ReceiveEnd::kOversized;
        }
        ChannelRole role;
        const SlotEntry* entry = link.slots.Find(header.slot, &role);
        if (!entry) {
            HV_LOG(LOG_LEVEL_ERROR, "Message on slot %u, which the device did not announce. Exiting.", header.slot);
            // The unread body leaves the stream off a message boundary, so the loop ends instead
            // of going on.
            return ReceiveEnd::kUnknownSlot;
        }

        // Declared inside the loop, so a heap body lives for one message only, and the stack body
        // is reused; a dispatcher must copy what it wants to keep.
        std::unique_ptr<uint8_t[]> heap_body;
        std::span<uint8_t> body;
        if (header.length <= kReceiveStackBody) {
            body = std::span(stack_body).first(header.length);
        } else {
            heap_body.reset(new (std::nothrow) uint8_t[header.length]);
            if (!heap_body) {
                HV_LOG(LOG_LEVEL_ERROR, "read_keld_stream: buffer size %u - allocation error. Exiting.", header.length);
                return ReceiveEnd::kAllocationFailed;
            }
            body = std::span(heap_body.get(), header.length);
        }
        if (ReadBytes(link.state, link.socket, body) < 0) {
            HV_LOG(LOG_LEVEL_ERROR, "In read_keld_stream: cannot receive data");
            return ReceiveEnd::kBodyLost;
        }

        if (entry->flags & kSlotProtected) {
            std::optional<size_t> length =
                link.protection ? link.protection->Unprotect(body, SlotCipherIndex(entry->flags)) : std::nullopt;
            if (!length || *length > body.size()) {
                LogPeerFault(link, "Dropped a message on slot %u that failed its check", header.slot);
                // The body was read in full, so the stream stands at the next header and only this
                // message is lost.
                continue;
            }
            body = body.first(*length);
        }
        dispatch(link, dispatcher, role, header.slot, body);
        // Audio flow and USB messages may let the send loop go on; input
        // never needs it.
        if (role != ChannelRole::kInput) WakeLinkThread(link.state);
    }
    return ReceiveEnd::kStopped;
}

void threadKeldRecv(SlotLink& link, SlotDispatcher& dispatcher) {
    link.state.receive_pid.store(getpid());
    usleep(100);
    // An exception leaving a thread's start function would terminate the process; caught here, it
    // still reaches the shutdown steps below.
    try {
        ReceiveSlotMessages(link, dispatcher);
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Receive thread failed: %s", error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Receive thread failed");
    }
    usleep(100);
    // Cleared before the wake, so that the send loop finds the link stopped when it looks. This
    // also covers the ends that leave running at 1, such as an oversized message.
    link.state.running.store(0);
    WakeLinkThread(link.state);
    link.state.receive_pid.store(0);
}
