/*
 * Moves whole messages over a blocking device socket: the transfer loops turn partial sends and
 * receives into all-or-failure calls, and the message reader builds on the receiving one to pick
 * out a single slot. Writers share the send lock, while reading takes no lock, so only one thread
 * at a time may read messages.
 */
#include "device_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "link_state.h"
#include "slot_header.h"
#include "sys/log.h"

DeviceConnection::DeviceConnection(int socket_fd) : socket(socket_fd), process_id(static_cast<uint32_t>(getpid())) {}

bool DeviceConnection::SendAll(std::span<const uint8_t> data, size_t* sent_out) {
    std::lock_guard lock(LinkSendLock());
    size_t sent = 0;
    bool ok = true;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error here, not as SIGPIPE.
        ssize_t n = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            ok = false;
            break;
        }
    }
    if (sent_out) *sent_out = sent;
    return ok;
}

bool DeviceConnection::RecvAll(std::span<uint8_t> data, size_t* received_out, int flags) {
    size_t received = 0;
    bool ok = true;
    while (received < data.size()) {
        ssize_t n = recv(socket, data.data() + received, data.size() - received, flags);
        if (n > 0) {
            received += static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            // Reached on a real error and also when recv returns 0, the peer's orderly close;
            // bytes already read are still reported through received_out.
            ok = false;
            break;
        }
    }
    if (received_out) *received_out = received;
    return ok;
}

uint8_t* DeviceConnection::ReadMessage(std::span<uint8_t> buffer, uint32_t max_body, uint16_t wanted_slot) {
    // The header size is tested first because the subtraction is unsigned and would wrap for a
    // shorter buffer.
    if (buffer.size() < kSlotHeaderSize || buffer.size() - kSlotHeaderSize < max_body) return nullptr;
    for (;;) {
        if (!RecvAll(buffer.first(kSlotHeaderSize))) {
            HV_LOG(LOG_LEVEL_ERROR, "read error (1)");
            return nullptr;
        }
        SlotHeader header = DecodeSlotHeader(buffer.first<kSlotHeaderSize>());
        if (header.slot == wanted_slot) {
            if (header.length > max_body) {
                HV_LOG(LOG_LEVEL_ERROR, "buffer to small");
                return nullptr;
            }
            if (!RecvAll(buffer.subspan(kSlotHeaderSize, header.length))) {
                HV_LOG(LOG_LEVEL_ERROR, "read error (3)");
                return nullptr;
            }
            return buffer.data();
        }
        // A message of another slot: drain its body through the buffer.
        for (uint32_t left = header.length; left > 0;) {
            // With a 100-byte buffer, a 250-byte body goes in chunks of 100, 100 and 50, which
            // leaves the stream at the next header.
            size_t chunk = std::min<size_t>(left, buffer.size());
            if (!RecvAll(buffer.first(chunk))) {
                HV_LOG(LOG_LEVEL_ERROR, "read error (3)");
                return nullptr;
            }
            left -= static_cast<uint32_t>(chunk);
        }
    }
}
